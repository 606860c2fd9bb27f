#ifndef MULTIGRID_PROLONGATION_H
#define MULTIGRID_PROLONGATION_H

#include "foundation/containers/Array.h"
#include "foundation/containers/List.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"

template <class T>
class CompactRowBuilder;

enum LabellingTypes : int { RUGE_STUEBEN = 0, GEOMETRIC = 1, SEMI_COARSENING = 2 };
enum TypeOfUnknowns : int { NODES = 0, ELEMENTS = 1 };
enum InterpolationTypes : int { MATRIX_DEPENDENT = 1, D_LINEAR = 2 };
enum RestrictionTypes : int { INJECTION = 0, COPY_OF_PROLONGATION = 3 };

// Grid transfer of one multigrid level: chooses the coarse points of the
// level's matrix (Coarsening.cpp), builds the prolongation P and a separate
// restriction R (Interpolation.cpp, CoarseOperators.cpp), forms the next
// coarser operator (CoarseOperators.cpp) and moves vectors between the two
// levels (GridTransfer.cpp).
//
// The coarse-point list C holds fine point indices; the 1-based position of a
// point in C is its coarse number, which indexes the columns of P and R, the
// rows of the coarse operator and the elements of coarse vectors.
// Rows of A, P and R are walked with local indices, never with the rows'
// own cursors, so walks may nest over the same row.
template <class T>
class Prolongation
{
public:
  bool prolongationBuilt;
  SparseMatrix<T> prolongationMatrix;
  bool restrictionDiffers;
  bool restrictionBuilt;
  SparseMatrix<T> restrictionMatrix;
  TypeOfUnknowns typeOfUnknowns;
  double strongThreshold;
  Array<bool> coarsenDimension;
  LabellingTypes labellingType;
  InterpolationTypes interpolationType;
  RestrictionTypes restrictionType;

  Prolongation();
  ~Prolongation() {}
  Prolongation(const Prolongation&) = delete;
  Prolongation& operator=(const Prolongation&) = delete;

  // Coarsening and labelling.
  int Label(SparseMatrix<T>& A, List<int>& C);
  int LabelRugeStueben(SparseMatrix<T>& A, List<int>& C);

  // Interpolation.
  int CreateProlongation(SparseMatrix<T>& A, List<int>& C);
  int CreateNodeProlongationBilinear(SparseMatrix<T>& A, List<int>& C);
  int CreateElementProlongationBilinear(SparseMatrix<T>& A);
  int RecursiveSpreadOut(int axis, int depth, Array<int> const& fine, Array<int> current,
                         Array<int> const& sizes, Array<int> const& table);

  // Restriction and coarse-grid operators.
  int CreateRestriction(SparseMatrix<T>& A, List<int>& C);
  int RestrictMatrixFromProlongation(SparseMatrix<T>& A, SparseMatrix<T>& coarse);
  int RestrictMatrixFromProlongationAndRestriction(SparseMatrix<T>& A, SparseMatrix<T>& coarse);
  int RestrictMatrixMatrixDependent(SparseMatrix<T>& A, List<int>& C, SparseMatrix<T>& coarse);

  // Transfer of vectors; the coarse vector always comes first.
  int Restrict(SparseMatrix<T>& A, List<int>& C, MultiVector<T>& coarse, MultiVector<T>& fine);
  int RestrictMatrixDependent(SparseMatrix<T>& A, List<int>& C, MultiVector<T>& coarse,
                              MultiVector<T>& fine);
  int Prolong(SparseMatrix<T>& A, List<int>& C, MultiVector<T>& coarse, MultiVector<T>& fine);
  int ProlongMatrixDependent(SparseMatrix<T>& A, List<int>& C, MultiVector<T>& coarse,
                             MultiVector<T>& fine);
  int Inject(List<int>& C, MultiVector<T>& coarse, MultiVector<T>& fine);

  // Axis k is coarsened by the last Label (false past coarsenDimension's end,
  // so a level that was never labelled coarsens no axis).
  bool Coarsened(int k) const;
  // Grid of the coarse operator formed from P or R over the fine grid `fine`.
  Array<int> CoarseGrid(const Array<int>& fine) const;

private:
  // The rows RecursiveSpreadOut fills while CreateNodeProlongationBilinear
  // builds P row after row; null otherwise (it then inserts into P).
  CompactRowBuilder<T>* spreadRows = nullptr;

  int ProductWithProlongation(SparseMatrix<T>& A, SparseMatrix<T>& left, SparseMatrix<T>& coarse);
};

#endif
