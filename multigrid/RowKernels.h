#ifndef MULTIGRID_ROWKERNELS_H
#define MULTIGRID_ROWKERNELS_H

#include <cmath>

#include "foundation/Line.h"

// Flat loops over one matrix row. x is a 1-based array (x[column]). The
// products are added in entry order starting from 0, the order of A x
// (SparseMatrix.h), so every caller gets the bits of that product.
namespace rowkernels {

template <class T>
inline T RowTimes(const Line<T>& row, const T* x)
{
  const T* a = row.values.first;
  const int* c = row.columns.first;
  T sum = T(0);
  for (int k = 0; k < row.length; ++k)
    sum += a[k] * x[c[k]];
  return sum;
}

// Row times x, and |row| times |x| on the side.
template <class T>
inline T RowTimesWithMagnitude(const Line<T>& row, const T* x, T& magnitude)
{
  const T* a = row.values.first;
  const int* c = row.columns.first;
  T sum = T(0);
  T mag = T(0);
  for (int k = 0; k < row.length; ++k) {
    const T ax = a[k] * x[c[k]];
    sum += ax;
    mag += std::fabs(ax);
  }
  magnitude = mag;
  return sum;
}

// Row times x and row times y in one walk of the row.
template <class T>
inline void RowTimesTwo(const Line<T>& row, const T* x, const T* y, T& rx, T& ry)
{
  const T* a = row.values.first;
  const int* c = row.columns.first;
  T sx = T(0);
  T sy = T(0);
  for (int k = 0; k < row.length; ++k) {
    sx += a[k] * x[c[k]];
    sy += a[k] * y[c[k]];
  }
  rx = sx;
  ry = sy;
}

}  // namespace rowkernels

#endif
