// The separate restriction R of a level and the operator of the next coarser
// level: P^T A P, R^T A P, or the Galerkin operator of the matrix-dependent
// interpolation formed without P.

#include <cmath>
#include <iostream>
#include <vector>

#include "multigrid/GridIndex.h"
#include "multigrid/MatrixRows.h"
#include "multigrid/Prolongation.h"

namespace {

Array<int> LineGrid(int n)
{
  Array<int> g(1);
  g[1] = n;
  return g;
}

} // namespace

template <class T>
int Prolongation<T>::CreateRestriction(SparseMatrix<T>& A, List<int>& C)
{
  if (!restrictionDiffers)
    return 0;
  restrictionBuilt = true;
  restrictionMatrix.Reset(GridSizes(A));
  switch (static_cast<int>(restrictionType)) {
  case INJECTION: {
    const int n = RowCount(A);
    const Array<int> table = CoarseNumberTable(C, n);
    for (int h = 1; h <= n; ++h)
      if (table[h] != 0)
        restrictionMatrix.Add(h, table[h], T(1));
    return 0;
  }
  case COPY_OF_PROLONGATION:
    restrictionMatrix = prolongationMatrix;
    return 0;
  default:
    std::cout << "CreateRestriction: Unknown restriction type!" << std::endl;
    return 1;
  }
}

// A geometric level's coarse grid has, on every coarsened axis, as many points
// as the labelling keeps there, so its column-major numbering is the coarse
// numbering also on axes of even size.
template <class T>
Array<int> Prolongation<T>::CoarseGrid(const Array<int>& fine) const
{
  if (labellingType != GEOMETRIC && labellingType != SEMI_COARSENING)
    return LineGrid(prolongationMatrix.maxColumn);
  Array<int> coarse(fine.length);
  for (int k = 1; k <= fine.length; ++k)
    coarse[k] = Coarsened(k) ? static_cast<int>(KeptCoordinates(fine[k], true).size()) : fine[k];
  return coarse;
}

template <class T>
int Prolongation<T>::ProductWithProlongation(SparseMatrix<T>& A, SparseMatrix<T>& left,
                                             SparseMatrix<T>& coarse)
{
  coarse.Reset(CoarseGrid(GridSizes(A)));
  SparseMatrix<T>& P = prolongationMatrix;
  const int n = RowCount(A);
  for (int i = 1; i <= n; ++i) {
    const int lenA = RowLength(A, i);
    const int lenL = RowLength(left, i);
    for (int a = 1; a <= lenA; ++a) {
      const int j = EntryColumn(A, i, a);
      const T aij = EntryValue(A, i, a);
      const int lenP = RowLength(P, j);
      for (int l = 1; l <= lenL; ++l) {
        const int I = EntryColumn(left, i, l);
        const T aL = aij * EntryValue(left, i, l);
        for (int p = 1; p <= lenP; ++p)
          coarse.Add(I, EntryColumn(P, j, p), aL * EntryValue(P, j, p));
      }
    }
  }
  return 0;
}

template <class T>
int Prolongation<T>::RestrictMatrixFromProlongation(SparseMatrix<T>& A, SparseMatrix<T>& coarse)
{
  return ProductWithProlongation(A, prolongationMatrix, coarse);
}

template <class T>
int Prolongation<T>::RestrictMatrixFromProlongationAndRestriction(SparseMatrix<T>& A,
                                                                  SparseMatrix<T>& coarse)
{
  return ProductWithProlongation(A, restrictionMatrix, coarse);
}

namespace {

// One pair of a point's interpolation set: coarse number and weight; `unit`
// marks the weight 1 of a C point, which enters the products untouched.
template <class T>
struct Pair
{
  int coarse;
  T weight;
  bool unit;
};

} // namespace

template <class T>
int Prolongation<T>::RestrictMatrixMatrixDependent(SparseMatrix<T>& A, List<int>& C,
                                                   SparseMatrix<T>& coarse)
{
  const int n = RowCount(A);
  const Array<int> table = CoarseNumberTable(C, n);

  // Interpolation sets of all points, row q at start[q] .. start[q + 1] - 1.
  // An F point is interpolated from its coarse neighbours k with weights
  // a_qk / s_q, s_q the signed sum of those couplings.
  std::vector<size_t> start(static_cast<size_t>(n) + 2, 0);
  std::vector<Pair<T>> pairs;
  bool impossible = false;
  for (int q = 1; q <= n; ++q) {
    start[q] = pairs.size();
    if (table[q] != 0) {
      pairs.push_back(Pair<T>{table[q], T(1), true});
      continue;
    }
    const int len = RowLength(A, q);
    T s = T(0);
    for (int k = 2; k <= len; ++k) {
      const int col = EntryColumn(A, q, k);
      if (col >= 1 && col <= n && table[col] != 0) {
        s += EntryValue(A, q, k);
        pairs.push_back(Pair<T>{table[col], EntryValue(A, q, k), false});
      }
    }
    if (pairs.size() == start[q])
      continue;
    // Couplings that cancel leave the weights undefined.
    if (std::fabs(static_cast<double>(s)) < 1e-16) {
      impossible = true;
      break;
    }
    for (size_t e = start[q]; e < pairs.size(); ++e)
      pairs[e].weight = pairs[e].weight / s;
  }
  coarse.Reset(LineGrid(C.count));
  if (impossible) {
    std::cout << "Prolongation: Interpolation of node impossible!" << std::endl;
    return 1;
  }
  start[n + 1] = pairs.size();

  for (int j = 1; j <= n; ++j) {
    const int len = RowLength(A, j);
    for (int a = 1; a <= len; ++a) {
      const int m = EntryColumn(A, j, a);
      if (m < 1 || m > n)
        continue;
      const T ajm = EntryValue(A, j, a);
      for (size_t x = start[j]; x < start[j + 1]; ++x) {
        const Pair<T>& K = pairs[x];
        for (size_t y = start[m]; y < start[m + 1]; ++y) {
          const Pair<T>& M = pairs[y];
          T value;
          if (K.unit)
            value = M.unit ? ajm : M.weight * ajm;
          else
            value = M.unit ? K.weight * ajm : (K.weight * ajm) * M.weight;
          coarse.Add(K.coarse, M.coarse, value);
        }
      }
    }
  }
  return 0;
}

template int Prolongation<float>::CreateRestriction(SparseMatrix<float>&, List<int>&);
template Array<int> Prolongation<float>::CoarseGrid(const Array<int>&) const;
template int Prolongation<float>::RestrictMatrixFromProlongation(SparseMatrix<float>&,
                                                                 SparseMatrix<float>&);
template int Prolongation<float>::RestrictMatrixFromProlongationAndRestriction(
  SparseMatrix<float>&, SparseMatrix<float>&);
template int Prolongation<float>::RestrictMatrixMatrixDependent(SparseMatrix<float>&, List<int>&,
                                                                SparseMatrix<float>&);
