#ifndef MULTIGRID_SMOOTHER_H
#define MULTIGRID_SMOOTHER_H

#include "foundation/containers/Array.h"
#include "multigrid/BaseSolver.h"

// What one Smoothen step does.
enum SmoothingTypes : int
{
  SmoothingGaussSeidel = 0,         // sweep over the rows in increasing number
  SmoothingNone = 1,                // nothing (result 1)
  SmoothingLayeredGaussSeidel = 2,  // sweep from the grid's centre outward
  SmoothingProjectedGaussSeidel = 3,
  SmoothingILU = 4                  // one defect correction with the DILU factors
};

// One relaxation step on A x = b, in place. The diagonal is the value at
// position 1 of every row. The layered order and the ILU factors are built
// on first use and kept: a smoother serves one matrix and grid for its life.
template <class T>
class Smoother : public BaseSolver<T>
{
public:
  SmoothingTypes smoothingType;
  bool ordered;
  Array<int> order;
  bool iluBuilt;
  SparseMatrix<T> lowerFactor;
  SparseMatrix<T> upperFactor;
  MultiVector<T> iluForward;
  MultiVector<T> iluResidual;
  MultiVector<T> iluCorrection;

  Smoother() : ordered(false), iluBuilt(false) {}

  int Smoothen(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);

  // Grid points from the centre outward by squared distance; among equal
  // distances the point visited later (last index slowest) comes first.
  int OrderLayered(MultiVector<T>& x);

  // Gauss-Seidel sweep that keeps x >= projection.
  int ProjectedGaussSeidelStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);

  // DILU on A's pattern: U = D + (strict upper part of A), L = I + (strict
  // lower part of A) D^-1, with d_i = a_ii - sum over j < i of a_ij a_ji / d_j
  // (the products whose both entries A holds), so diag(L U) = diag(A).
  // Exact LU on tridiagonal matrices; unchanged when A is scaled.
  int BuildILU(SparseMatrix<T>& A);

  int ILUStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x);

private:
  void GaussSeidelRow(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x, int i);
};

extern template class Smoother<float>;

#endif
