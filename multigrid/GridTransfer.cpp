// Moving vectors between a level and the next coarser one: restriction of a
// residual, prolongation of a correction, and injection at the coarse points.

#include <cmath>
#include <iostream>

#include "multigrid/GridIndex.h"
#include "multigrid/MatrixRows.h"
#include "multigrid/Prolongation.h"

template <class T>
int Prolongation<T>::Restrict(SparseMatrix<T>& A, List<int>& C, MultiVector<T>& coarse,
                              MultiVector<T>& fine)
{
  // Order of preference: a separate restrictionMatrix (an error while it is unbuilt), then the
  // built prolongationMatrix with the vector on the left, the reverse of the product Prolong uses,
  // and only then the matrix-dependent rule computed from A.
  if (restrictionDiffers) {
    if (!restrictionBuilt) {
      std::cout << "Not yet implemented!" << std::endl;
      return 1;
    }
    coarse = fine * restrictionMatrix;
    return 0;
  }
  if (prolongationBuilt) {
    coarse = fine * prolongationMatrix;
    return 0;
  }
  if (interpolationType == MATRIX_DEPENDENT)
    return RestrictMatrixDependent(A, C, coarse, fine);
  std::cout << "Prolongation: Unknown restriction type!" << std::endl;
  return 1;
}

template <class T>
int Prolongation<T>::RestrictMatrixDependent(SparseMatrix<T>& A, List<int>& C,
                                             MultiVector<T>& coarse, MultiVector<T>& fine)
{
  // Zeroed first because every fine point below adds into its coarse slots rather than writing
  // them.
  for (int c = 1; c <= coarse.total; ++c)
    coarse.data[c] = T(0);
  const int n = RowCount(A);
  const Array<int> table = CoarseNumberTable(C, n);
  // Points past either fine.total or the row count of A are skipped.
  for (int j = 1; j <= fine.total && j <= n; ++j) {
    if (table[j] != 0) {
      coarse.data[table[j]] = fine.data[j] + coarse.data[table[j]];
      continue;
    }
    // An F point j hands its value to its coarse neighbours in proportion to its couplings: with
    // couplings -1 and -3 to two coarse points, m = -4, and they receive f/4 and 3f/4.
    const int len = RowLength(A, j);
    T m = T(0);
    for (int k = 2; k <= len; ++k) {
      const int col = EntryColumn(A, j, k);
      if (col >= 1 && col <= n && table[col] != 0)
        m += EntryValue(A, j, k);
    }
    // With no coupling to a coarse point m is zero; the method stops here and leaves coarse partly
    // summed.
    if (std::fabs(static_cast<double>(m)) < 1e-16) {
      std::cout << "Restriction: Restriction of node impossible!" << std::endl;
      return 1;
    }
    for (int k = 2; k <= len; ++k) {
      const int col = EntryColumn(A, j, k);
      if (col >= 1 && col <= n && table[col] != 0) {
        const int c = table[col];
        coarse.data[c] = (EntryValue(A, j, k) * fine.data[j]) / m + coarse.data[c];
      }
    }
  }
  return 0;
}

template <class T>
int Prolongation<T>::Prolong(SparseMatrix<T>& A, List<int>& C, MultiVector<T>& coarse,
                             MultiVector<T>& fine)
{
  // A built P is applied as a product; otherwise the weights are recomputed from A on each call.
  if (prolongationBuilt) {
    fine = prolongationMatrix * coarse;
    return 0;
  }
  if (interpolationType == MATRIX_DEPENDENT)
    return ProlongMatrixDependent(A, C, coarse, fine);
  std::cout << "Prolongation: Unknown prolongation type!" << std::endl;
  return 1;
}

template <class T>
int Prolongation<T>::ProlongMatrixDependent(SparseMatrix<T>& A, List<int>& C,
                                            MultiVector<T>& coarse, MultiVector<T>& fine)
{
  const int n = RowCount(A);
  const Array<int> table = CoarseNumberTable(C, n);
  for (int i = 1; i <= fine.total && i <= n; ++i) {
    if (table[i] != 0) {
      fine.data[i] = coarse.data[table[i]];
      continue;
    }
    // An F point takes the coupling-weighted mean of its coarse neighbours: couplings -1 and -3 to
    // values 2 and 6 give total -20 and sum -4, so 5.
    const int len = RowLength(A, i);
    T sum = T(0);
    T total = T(0);
    for (int k = 2; k <= len; ++k) {
      const int col = EntryColumn(A, i, k);
      if (col >= 1 && col <= n && table[col] != 0) {
        sum += EntryValue(A, i, k);
        total += coarse.data[table[col]] * EntryValue(A, i, k);
      }
    }
    // Returning here leaves the fine entries before i already overwritten.
    if (std::fabs(static_cast<double>(sum)) < 1e-16) {
      std::cout << "Prolongation: Interpolation of node impossible!" << std::endl;
      return 1;
    }
    fine.data[i] = total / sum;
  }
  return 0;
}

template <class T>
int Prolongation<T>::Inject(List<int>& C, MultiVector<T>& coarse, MultiVector<T>& fine)
{
  // Coarse slot r takes the fine value at the r-th point of C, the same numbering
  // CoarseNumberTable gives.
  C.cursor = C.head;
  int point = 0;
  int r = 0;
  while (C.GetElement(point) != 0) {
    ++r;
    coarse.data[r] = fine.data[point];
    C.Move();
  }
  return 0;
}

// Explicit instantiations for float of the members defined here.
template int Prolongation<float>::Restrict(SparseMatrix<float>&, List<int>&, MultiVector<float>&,
                                           MultiVector<float>&);
template int Prolongation<float>::RestrictMatrixDependent(SparseMatrix<float>&, List<int>&,
                                                          MultiVector<float>&, MultiVector<float>&);
template int Prolongation<float>::Prolong(SparseMatrix<float>&, List<int>&, MultiVector<float>&,
                                          MultiVector<float>&);
template int Prolongation<float>::ProlongMatrixDependent(SparseMatrix<float>&, List<int>&,
                                                         MultiVector<float>&, MultiVector<float>&);
template int Prolongation<float>::Inject(List<int>& C, MultiVector<float>&, MultiVector<float>&);
