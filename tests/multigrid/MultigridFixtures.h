#ifndef TESTS_MULTIGRID_MULTIGRIDFIXTURES_H
#define TESTS_MULTIGRID_MULTIGRIDFIXTURES_H

#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/containers/Array.h"
#include "foundation/containers/List.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "SystemFixtures.h"
#include "multigrid/GridIndex.h"
#include "multigrid/MatrixRows.h"

// Matrices and vectors of the solver tests, built in code.

// A list alive for the whole test keeps the page pool open, so the pool's
// start and release lines do not mix with the lines a test captures.
using PoolHolder = List<int>;

inline std::vector<float> Elements(const MultiVector<float>& v)
{
  return std::vector<float>(v.data.data + 1, v.data.data + 1 + v.total);
}

inline std::vector<int> Points(List<int>& C)
{
  std::vector<int> out;
  C.cursor = C.head;
  int p = 0;
  while (C.GetElement(p) != 0) {
    out.push_back(p);
    C.Move();
  }
  return out;
}

inline void Fill(List<int>& C, std::initializer_list<int> points)
{
  for (int p : points)
    C.Append(p);
}

// Row i as (column, value) pairs in stored order.
inline std::vector<std::pair<int, float>> Row(const SparseMatrix<float>& A, int i)
{
  std::vector<std::pair<int, float>> row;
  for (int k = 1; k <= RowLength(A, i); ++k)
    row.emplace_back(EntryColumn(A, i, k), EntryValue(A, i, k));
  return row;
}

// Points 1 and 3 coarse; point 2 couples to them with +1 and -1, so its
// coarse couplings cancel.
inline void CancellingCouplings(SparseMatrix<float>& A, List<int>& C)
{
  A.Reset(Ints({3}));
  for (int i = 1; i <= 3; ++i)
    A.Insert(i, i, 2.0f);
  A.Insert(2, 1, 1.0f);
  A.Insert(2, 3, -1.0f);
  C.Append(1);
  C.Append(3);
}

// Value of entry (i, j), summed over duplicates; 0 when absent.
inline float Entry(const SparseMatrix<float>& A, int i, int j)
{
  float v = 0.0f;
  for (int k = 1; k <= RowLength(A, i); ++k)
    if (EntryColumn(A, i, k) == j)
      v += EntryValue(A, i, k);
  return v;
}

// Poisson operator with zero boundary values outside the grid: 2 D on the
// diagonal and -1 to each of the 2 D axis neighbours.
inline void Poisson(const Array<int>& sizes, SparseMatrix<float>& A)
{
  A.Reset(sizes);
  const int d = sizes.length;
  int n = 1;
  for (int k = 1; k <= d; ++k)
    n *= sizes[k];
  for (int i = 1; i <= n; ++i) {
    A.Insert(i, i, 2.0f * d);
    int stride = 1;
    int rest = i - 1;
    for (int k = 1; k <= d; ++k) {
      const int c = rest % sizes[k] + 1;
      rest /= sizes[k];
      if (c > 1)
        A.Insert(i, i - stride, -1.0f);
      if (c < sizes[k])
        A.Insert(i, i + stride, -1.0f);
      stride *= sizes[k];
    }
  }
}

// The full 3^D-point neighbourhood operator: -1 to every neighbour in the
// 3 x .. x 3 box, 3^D - 1 on the diagonal (zero values outside the grid).
// Every point of a geometric coarsening has a coarse neighbour in it.
inline void FullStencil(const Array<int>& sizes, SparseMatrix<float>& A)
{
  A.Reset(sizes);
  const int d = sizes.length;
  int n = 1, box = 1;
  for (int k = 1; k <= d; ++k) {
    n *= sizes[k];
    box *= 3;
  }
  for (int i = 1; i <= n; ++i) {
    A.Insert(i, i, static_cast<float>(box - 1));
    const Array<int> p = A.rows.Position(i);
    for (int b = 0; b < box; ++b) {
      Array<int> q(p);
      bool inside = true, self = true;
      for (int k = 1, rest = b; k <= d; ++k, rest /= 3) {
        q[k] = p[k] + rest % 3 - 1;
        inside = inside && q[k] >= 1 && q[k] <= sizes[k];
        self = self && q[k] == p[k];
      }
      if (inside && !self)
        A.Insert(i, LinearIndex(q, sizes), -1.0f);
    }
  }
}

#endif
