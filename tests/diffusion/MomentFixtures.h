#ifndef TESTS_DIFFUSION_MOMENTFIXTURES_H
#define TESTS_DIFFUSION_MOMENTFIXTURES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/cube/DataCube.h"
#include "foundation/cube/MomentCube.h"
#include "tests/foundation/TestSupport.h"

// A zero-filled 3-D cube of unit spacing.
inline void ShapeCube(DataCube& cube, int nx, int ny, int nz)
{
  cube.dim = 3;
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({nx, ny, nz}), MakeVector<double>({1.0, 1.0, 1.0}));
  cube.MallocCube();
}

// Values uniform in [0, scale), from a fixed seed.
inline void FillRandom(DataCube& cube, unsigned seed, float scale = 255.0f)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, scale);
  const long n = static_cast<long>(cube.size[1]) * cube.size[2] * cube.size[3];
  for (long i = 0; i < n; ++i)
    cube.data[i] = u(rng);
}

// A box window of the given sizes at the origin.
inline Volume BoxWindow(int sx, int sy, int sz)
{
  return Volume(CUBE, 0, 0, 0, sx, sy, sz, 1.0, 1.0, 1.0);
}

// A ball window with centre c and radii r.
inline Volume BallWindow(int cx, int cy, int cz, int rx, int ry, int rz)
{
  return Volume(BALL, cx, cy, cz, rx, ry, rz, 1.0, 1.0, 1.0);
}

// Eigenpairs of many entries in the flat layout.
struct FlatEigen
{
  std::vector<float> values;
  std::vector<float> vectors;
  explicit FlatEigen(long count) : values(3 * count, -7.0f), vectors(9 * count, -7.0f) {}
  float Value(long e, int k) const { return values[3 * e + k]; }
  std::array<double, 3> Vector(long e, int k) const
  {
    return {vectors[9 * e + 3 * k], vectors[9 * e + 3 * k + 1], vectors[9 * e + 3 * k + 2]};
  }
  std::array<double, 3> SortedValues(long e) const
  {
    std::array<double, 3> v = {Value(e, 0), Value(e, 1), Value(e, 2)};
    std::sort(v.begin(), v.end());
    return v;
  }
};

// Eigenvalues (ascending) and eigenvectors (columns in that order) of a
// symmetric 3 x 3 matrix by cyclic Jacobi rotations: an independent check.
struct JacobiResult
{
  std::array<double, 3> values;
  std::array<std::array<double, 3>, 3> vectors;  // vectors[k] = eigenvector k
};

inline JacobiResult Jacobi(std::array<std::array<double, 3>, 3> a)
{
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int sweep = 0; sweep < 100; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (off < 1e-30)
      break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0)
          continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  std::array<int, 3> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int x, int y) { return a[x][x] < a[y][y]; });
  JacobiResult r;
  for (int k = 0; k < 3; ++k) {
    r.values[k] = a[order[k]][order[k]];
    for (int i = 0; i < 3; ++i)
      r.vectors[k][i] = v[i][order[k]];
  }
  return r;
}

// |cos| of the angle between two vectors: 1 when they agree up to sign.
inline double AbsCosine(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  return std::fabs(dot) / (na * nb);
}

// The ten arrays of a moment cube in moment order.
inline float* MomentArray(MomentCube& m, int q)
{
  float* const arrays[] = {m.GetMassPointer(), m.GetFP1Pointer(),  m.GetFP2Pointer(),
                           m.GetFP3Pointer(),  m.GetIT11Pointer(), m.GetIT12Pointer(),
                           m.GetIT13Pointer(), m.GetIT22Pointer(), m.GetIT23Pointer(),
                           m.GetIT33Pointer()};
  return arrays[q];
}

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

#endif
