#ifndef MULTIGRID_BASESOLVER_H
#define MULTIGRID_BASESOLVER_H

#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"

// Common first part of every solver: the stop settings its owner writes,
// the optional lower obstacle psi of the projected variants, and the
// residual and its norms. Vectors and matrix are taken to describe one
// grid (b and x with as many elements as A has rows); nothing is checked.
// Norms accumulate in single precision, in index order.
template <class T>
class BaseSolver
{
public:
  double tolerance;
  int maxSteps;
  bool hasProjection;
  MultiVector<T> projection;

  BaseSolver() : hasProjection(false) {}

  // r = b - A x; r takes b's shape. r may be b or x.
  int CalcResidual(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x, MultiVector<T>& r);

  // Euclidean norm of b - A x.
  float ErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x);

  // The same norm and, from the same pass, the level that single-precision
  // rounding alone reaches (rowkernels::RoundingFloor). The solve loops stop
  // once the error is at or below it.
  float ErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x, float& roundingFloor);

  // Residual norm of the obstacle problem x >= psi: points on the obstacle
  // do not count, a point below it counts with its distance to it. Without
  // an obstacle value for every element of x: a message and not a number,
  // which every solve loop takes for a failure.
  float ProjectedErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x);
  float ProjectedErrorNorm(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x,
                           float& roundingFloor);

  int SetProjection(MultiVector<T> const& psi);

private:
  float Norms(SparseMatrix<T>& A, MultiVector<T> const& b, MultiVector<T> const& x, bool projected,
              float* roundingFloor);
};

extern template class BaseSolver<float>;

#endif
