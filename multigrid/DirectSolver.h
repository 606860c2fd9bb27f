#ifndef MULTIGRID_DIRECTSOLVER_H
#define MULTIGRID_DIRECTSOLVER_H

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

  int Solve(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  int SolveGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  int SolveBiCGstab(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  int SolveILU(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
  // x >= projection; at least five sweeps.
  int SolveProjectedGaussSeidel(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);
};

extern template class DirectSolver<float>;

#endif
