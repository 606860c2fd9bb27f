#ifndef TESTS_MULTIGRID_SYSTEMFIXTURES_H
#define TESTS_MULTIGRID_SYSTEMFIXTURES_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "../foundation/GridSupport.h"
#include "foundation/linearalgebra/SparseMatrix.h"

// Small systems built in code for the solver tests.

inline MultiVector<float> Constant(int n, float value)
{
  MultiVector<float> v;
  v.Reset(n);
  for (int i = 1; i <= n; ++i)
    v.data[i] = value;
  return v;
}

// Dense rows (row-major) on a one-dimensional grid; zeros are not stored.
inline SparseMatrix<float> FromDense(int n, std::initializer_list<float> entries)
{
  SparseMatrix<float> a(Ints({n}));
  std::vector<float> e(entries);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (e[(i - 1) * n + (j - 1)] != 0.0f)
        a.Add(i, j, e[(i - 1) * n + (j - 1)]);
  return a;
}

// tridiag(lower, diagonal, upper) on n points.
inline SparseMatrix<float> Tridiagonal(int n, float lower, float diagonal, float upper)
{
  SparseMatrix<float> a(Ints({n}));
  for (int i = 1; i <= n; ++i) {
    a.Add(i, i, diagonal);
    if (i > 1)
      a.Add(i, i - 1, lower);
    if (i < n)
      a.Add(i, i + 1, upper);
  }
  return a;
}

// 27-point operator on an nx x ny x nz grid: I + c K with K the graph
// Laplacian of the 26-neighbourhood weighted by `weight(i, j)` (symmetric
// when weight is), assembled with Add as the finite volumes do.
template <class Weight>
SparseMatrix<float> TwentySevenPoint(int nx, int ny, int nz, float c, Weight weight)
{
  SparseMatrix<float> a(Ints({nx, ny, nz}));
  auto index = [&](int x, int y, int z) { return x + nx * ((y - 1) + ny * (z - 1)); };
  for (int z = 1; z <= nz; ++z)
    for (int y = 1; y <= ny; ++y)
      for (int x = 1; x <= nx; ++x) {
        const int i = index(x, y, z);
        a.Add(i, i, 1.0f);
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              if (dx == 0 && dy == 0 && dz == 0)
                continue;
              const int X = x + dx, Y = y + dy, Z = z + dz;
              if (X < 1 || X > nx || Y < 1 || Y > ny || Z < 1 || Z > nz)
                continue;
              const int j = index(X, Y, Z);
              const float k = c * weight(i, j);
              a.Add(i, j, -k);
              a.Add(i, i, k);
            }
      }
  return a;
}

// A nonsymmetric 27-point system with random weights (diagonally dominant).
inline SparseMatrix<float> RandomTwentySevenPoint(int nx, int ny, int nz, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  return TwentySevenPoint(nx, ny, nz, 4.0f, [&](int, int) { return u(rng); });
}

inline MultiVector<float> RandomVector(int n, unsigned seed, float lo, float hi)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  MultiVector<float> v;
  v.Reset(n);
  for (int i = 1; i <= n; ++i)
    v.data[i] = u(rng);
  return v;
}

inline std::uint32_t Bits(float f)
{
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Index of the first element whose bits differ, 0 when all agree.
inline int FirstDifferingBits(const MultiVector<float>& a, const MultiVector<float>& b)
{
  if (a.total != b.total)
    return -1;
  for (int i = 1; i <= a.total; ++i)
    if (Bits(a.data[i]) != Bits(b.data[i]))
      return i;
  return 0;
}

#endif
