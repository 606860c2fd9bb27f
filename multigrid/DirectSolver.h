#ifndef MULTIGRID_DIRECTSOLVER_H
#define MULTIGRID_DIRECTSOLVER_H

#include <functional>

#include "multigrid/BaseSolver.h"

// Which method Solve runs (2 is not a method).
enum SolverTypes : int
{
  SolverGaussSeidel = 0,
  SolverBiCGstab = 1,
  SolverILU = 3
};

// Iterative single-grid solver of A x = b: the coarse-grid solver of the
// multigrid. x holds the initial guess on entry and the result on return.
//
// Every loop counts its steps from 1 and stops when the count reaches
// maxSteps (at most maxSteps - 1 steps run); a solve returns 1 when the
// count reached maxSteps or when it failed (a non-finite error, a BiCGstab
// breakdown), else 0. The error is always recomputed as || b - A x ||.
// Gauss-Seidel and BiCGstab also stop once the error reaches the rounding
// level of single precision (BaseSolver::ErrorNorm with its floor).
template <class T>
class DirectSolver : public BaseSolver<T>
{
public:
  SolverTypes solverType;
  // When set, BiCGstab hands the error of the start vector and its rounding
  // floor (the bits of ErrorNorm(A, b, x, floor)) to startCheck before its
  // first step; a false answer ends the solve there, x untouched, result 0,
  // no lines.
  std::function<bool(float error, float roundingFloor)> startCheck;

  int Solve(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  int SolveGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  int SolveBiCGstab(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  int SolveILU(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  // x >= projection; at least five sweeps.
  int SolveProjectedGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);

  // Whether the last solve failed (a breakdown, an error that left the
  // finite numbers): its result alone does not tell that from the limit.
  bool LastSolveFailed() const { return lastSolveFailed; }

  // After a BiCGstab solve that ended on its error test or its step limit:
  // the error || b - A x || of the x it returned and its rounding floor,
  // with the bits ErrorNorm(A, b, x, floor) gives. False after any other
  // solve (another method, a failure, an x changed after its last error).
  bool LastErrorOfSolution(float& error, float& roundingFloor) const
  {
    if (!lastErrorKnown)
      return false;
    error = lastError;
    roundingFloor = lastFloor;
    return true;
  }

private:
  bool lastSolveFailed = false;
  bool lastErrorKnown = false;
  float lastError = 0.0f;
  float lastFloor = 0.0f;

  // Records a failed solve; returns its result.
  int Failed()
  {
    lastSolveFailed = true;
    return 1;
  }
};

extern template class DirectSolver<float>;

#endif
