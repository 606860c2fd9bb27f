/*
 * Computes the residual b - A x and its Euclidean norm, either plain or measured against the
 * obstacle stored by SetProjection. CalcResidual writes the residual vector, and all four norm
 * entry points go through Norms. Norms makes one pass over the rows and, when a floor is asked
 * for, also gathers what rowkernels::RoundingFloor needs. Only the float instantiation is compiled
 * here.
 */
#include "multigrid/BaseSolver.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "multigrid/RowKernels.h"

template <class T>
int BaseSolver<T>::CalcResidual(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x,
                                MultiVector<T>& r)
{
  // r is reset and rewritten before b and x are read, so an aliased r is first filled as a
  // separate vector and then assigned.
  if (&r == &b || &r == &x) {
    MultiVector<T> fresh;
    CalcResidual(A, b, x, fresh);
    r = fresh;
    return 0;
  }
  r.Reset(b.dims);
  const T* xv = x.data.data;
  for (int i = 1; i <= b.total; ++i)
    r.data[i] = b.data[i] - rowkernels::RowTimes(A.rows.data[i], xv);
  return 0;
}

template <class T>
float BaseSolver<T>::Norms(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x,
                           bool projected, float* roundingFloor)
{
  // The projected norm measures every point against the obstacle.
  if (projected && projection.total < x.total) {
    std::cout << "ProjectedErrorNorm: Obstacle has fewer elements than the grid!" << std::endl;
    // The floor is set to 0 even on this failure path.
    if (roundingFloor != nullptr)
      *roundingFloor = 0.0f;
    return std::numeric_limits<float>::quiet_NaN();
  }
  const T* xv = x.data.data;
  const T* psi = projection.data.data;
  T sum = T(0);
  double floorSum = 0.0;
  int longest = 0;
  for (int i = 1; i <= b.total; ++i) {
    T magnitude = T(0);
    T r;
    // The floor sums (|b_i| + row magnitude)^2 in double and tracks the longest row, the two
    // inputs of RoundingFloor.
    if (roundingFloor != nullptr) {
      r = b.data[i] - rowkernels::RowTimesWithMagnitude(A.rows.data[i], xv, magnitude);
      const double f = static_cast<double>(std::fabs(b.data[i]) + magnitude);
      floorSum += f * f;
      if (A.rows.data[i].length > longest)
        longest = A.rows.data[i].length;
    } else {
      r = b.data[i] - rowkernels::RowTimes(A.rows.data[i], xv);
    }
    // Example: x_i = 0.5 and psi_i = 1 give r = 0.5 whatever the row's residual was; a point
    // within 1e-12 of psi counts 0. Points above the obstacle keep their residual.
    if (projected && i <= x.total) {
      const T d = std::fabs(xv[i] - psi[i]);
      if (d < 1e-12f)
        r = T(0);
      else if (xv[i] < psi[i] - 1e-12f)
        r = d;
    }
    sum += r * r;
  }
  if (roundingFloor != nullptr)
    *roundingFloor = rowkernels::RoundingFloor(floorSum, longest);
  return std::sqrt(sum);
}

template <class T>
float BaseSolver<T>::ErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x)
{
  return Norms(A, b, x, false, nullptr);
}

template <class T>
float BaseSolver<T>::ErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x,
                               float& roundingFloor)
{
  return Norms(A, b, x, false, &roundingFloor);
}

template <class T>
float BaseSolver<T>::ProjectedErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x)
{
  return Norms(A, b, x, true, nullptr);
}

template <class T>
float BaseSolver<T>::ProjectedErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x,
                                        float& roundingFloor)
{
  return Norms(A, b, x, true, &roundingFloor);
}

template <class T>
int BaseSolver<T>::SetProjection(MultiVector<T> const& psi)
{
  hasProjection = true;
  projection = psi;
  return 0;
}

template class BaseSolver<float>;
