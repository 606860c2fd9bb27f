#ifndef TESTS_DIFFUSION_EIGENDATAFIXTURES_H
#define TESTS_DIFFUSION_EIGENDATAFIXTURES_H

// Eigen data (flat layout: three eigenvalues and nine eigenvector components
// per entry) and small matrices for the finite-volume tests.

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "foundation/linearalgebra/SparseMatrix.h"
#include "tests/foundation/GridSupport.h"

struct EigenData
{
  std::vector<float> values;
  std::vector<float> vectors;
};

// Every entry with the eigenvalues l and the unit vectors e_x, e_y, e_z as
// eigenvectors 1, 2, 3.
inline EigenData UniformEigenData(std::int64_t entries, float l1, float l2, float l3)
{
  EigenData d;
  for (std::int64_t e = 0; e < entries; ++e)
  {
    d.values.insert(d.values.end(), {l1, l2, l3});
    d.vectors.insert(d.vectors.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
  }
  return d;
}

// Random eigenvalues (some equal, some of mixed sign, some summing to about
// zero) and random unit-ish eigenvectors.
inline EigenData RandomEigenData(std::int64_t entries, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  EigenData d;
  for (std::int64_t e = 0; e < entries; ++e)
  {
    float l[3] = {u(rng) * 5.0f, u(rng) * 5.0f, u(rng) * 5.0f};
    if (e % 7 == 3)
      l[1] = l[0];
    if (e % 11 == 5)
      l[2] = -(l[0] + l[1]);
    d.values.insert(d.values.end(), {l[0], l[1], l[2]});
    for (int k = 0; k < 9; ++k)
      d.vectors.push_back(u(rng));
  }
  return d;
}

// Grid sizes as the matrix takes them.
inline Array<int> GridDims(int nx, int ny, int nz)
{
  return Ints({nx, ny, nz});
}

inline std::uint32_t Bits(float v)
{
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Value of column col in the row; NaN when the row has no such entry.
inline float EntryOf(const SparseMatrix<float>& A, int row, int col)
{
  const Line<float>& line = A.rows.data[row];
  for (int s = 1; s <= line.length; ++s)
    if (line.columns[s] == col)
      return line.values[s];
  return std::numeric_limits<float>::quiet_NaN();
}

#endif
