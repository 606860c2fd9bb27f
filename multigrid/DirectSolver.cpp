/*
 * Runs the single-grid iterations behind Solve, which clears both status flags and dispatches on
 * solverType. Each method alternates a Smoother sweep of its own kind with a fresh error norm
 * until a stopping test holds. Any non-finite error goes through Failed, so LastSolveFailed tells
 * a failure apart from reaching maxSteps, which also gives 1. The stopping tests differ by method:
 * Gauss-Seidel uses a relative bound with floors, ILU an absolute bound, and the obstacle variant
 * a projected norm after at least five sweeps.
 */
#include "multigrid/DirectSolver.h"

#include <cmath>
#include <iostream>

#include "multigrid/Smoother.h"

template <class T>
int DirectSolver<T>::Solve(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  lastSolveFailed = false;
  lastErrorKnown = false;
  switch (solverType) {
    case SolverGaussSeidel:
      return SolveGaussSeidel(A, b, x);
    case SolverBiCGstab:
      return SolveBiCGstab(A, b, x);
    case SolverILU:
      return SolveILU(A, b, x);
  }
  std::cout << "DirectSolver::Solve: Unknown solver type!" << std::endl;
  return 1;
}

template <class T>
int DirectSolver<T>::SolveGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  lastSolveFailed = false;
  Smoother<T> smoother;
  smoother.smoothingType = SmoothingGaussSeidel;
  float roundingFloor = 0.0f;
  const float e0 = this->ErrorNorm(A, b, x, roundingFloor);
  // The bound is relative: with tolerance 1e-3 and a start error of 2, sweeps stop once the error
  // is at or below 0.002.
  const double bound = this->tolerance * static_cast<double>(e0);
  // Continue while the error is above both floors and the relative bound.
  auto goOn = [&](float e) {
    return e > 1e-10f && static_cast<double>(e) > bound && e > roundingFloor;
  };
  int n = 0;
  bool failed = !std::isfinite(e0);
  if (!failed && goOn(e0)) {
    // n counts from 1, so with maxSteps 3 at most two sweeps run, and n reaching 3 gives the
    // result 1.
    n = 1;
    while (n < this->maxSteps) {
      smoother.Smoothen(A, b, x);
      const float e = this->ErrorNorm(A, b, x, roundingFloor);
      if (!std::isfinite(e)) {
        failed = true;
        break;
      }
      if (!goOn(e))
        break;
      ++n;
    }
  }
  std::cout << "GaussSeidel steps: " << n << std::endl;
  if (failed)
    return Failed();
  return n == this->maxSteps ? 1 : 0;
}

template <class T>
int DirectSolver<T>::SolveILU(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  lastSolveFailed = false;
  Smoother<T> smoother;
  smoother.smoothingType = SmoothingILU;
  float e = this->ErrorNorm(A, b, x);
  if (!std::isfinite(e))
    return Failed();
  int n = 0;
  // Unlike Gauss-Seidel, tolerance here is an absolute bound on the error, with no relative bound
  // and no rounding floor.
  if (static_cast<double>(e) > this->tolerance) {
    n = 1;
    while (n < this->maxSteps) {
      smoother.Smoothen(A, b, x);
      e = this->ErrorNorm(A, b, x);
      if (!std::isfinite(e))
        return Failed();
      if (!(static_cast<double>(e) > this->tolerance))
        break;
      ++n;
    }
  }
  return n == this->maxSteps ? 1 : 0;
}

template <class T>
int DirectSolver<T>::SolveProjectedGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  lastSolveFailed = false;
  if (this->projection.total < x.total) {
    std::cout << "SolveProjectedGaussSeidel: Obstacle has fewer elements than the grid!" << std::endl;
    return 1;
  }
  Smoother<T> smoother;
  smoother.smoothingType = SmoothingProjectedGaussSeidel;
  smoother.SetProjection(this->projection);
  int n = 0;
  float e = 0.0f;
  do {
    smoother.Smoothen(A, b, x);
    ++n;
    e = this->ProjectedErrorNorm(A, b, x);
    if (!std::isfinite(e))
      return Failed();
  } while ((static_cast<double>(e) > this->tolerance && n < this->maxSteps) || n < 5);
  return n == this->maxSteps ? 1 : 0;
}

template class DirectSolver<float>;
