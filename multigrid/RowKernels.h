#ifndef MULTIGRID_ROWKERNELS_H
#define MULTIGRID_ROWKERNELS_H

#include <cfloat>
#include <cmath>

#include "foundation/linearalgebra/Line.h"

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

// Only tests switch the rounding floor off, to show that it changes no solve
// of a structured image.
inline bool roundingFloorOn = true;

// The error level that single-precision rounding alone reaches on A x = b:
// FLT_EPSILON * sqrt(L) * || |b| + |A| |x| ||, with magnitudeSquares the
// squared norm and L the longest row. Rounding a row of L terms grows like
// sqrt(L) ulps: constant blocks of a 27-point operator start at up to 2.7
// times the bare FLT_EPSILON level and stall at 1.7 times it. 0 when the
// level is not finite or the floor is switched off (no floor then).
inline float RoundingFloor(double magnitudeSquares, int longestRow)
{
  if (!roundingFloorOn)
    return 0.0f;
  const double level = static_cast<double>(FLT_EPSILON) * std::sqrt(static_cast<double>(longestRow)) *
                       std::sqrt(magnitudeSquares);
  return std::isfinite(level) ? static_cast<float>(level) : 0.0f;
}

}  // namespace rowkernels

#endif
