/*
 * Relaxation steps for a sparse system A x = b, chosen by smoothingType in Smoothen. Plain and
 * layered Gauss-Seidel share GaussSeidelRow, which writes x in place, so later rows already see
 * the new values. The projected variant adds a lower bound taken from projection. The ILU variant
 * corrects x with factors built by BuildILU. The layered order and the factors are built by the
 * first call that needs them and kept behind the ordered and iluBuilt flags; rows, vectors and the
 * diagonal position are all 1-based.
 */
#include "multigrid/Smoother.h"

#include <cmath>
#include <iostream>

#include "foundation/containers/SortedListArray.h"

namespace {

void ReportZeroDiagonal(int row)
{
  std::cout << "Gauss-Seidel-Error: Diagonal has zero element!" << std::endl;
  std::cout << row << std::endl;
}

// Off-diagonal sum of row i (positions 2..) with the current x, in stored
// order; the diagonal at position 1 into d. An empty row has diagonal 0.
template <class T>
T OffDiagonalSum(const Line<T>& row, const T* x, T& d)
{
  d = row.length >= 1 ? row.values[1] : T(0);
  T s = T(0);
  for (int k = 2; k <= row.length; ++k)
    s += row.values[k] * x[row.columns[k]];
  return s;
}

}  // namespace

template <class T>
void Smoother<T>::GaussSeidelRow(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x, int i)
{
  T d;
  const T s = OffDiagonalSum(A.rows.data[i], x.data.data, d);
  // After the report x[i] keeps its old value, and the sweep goes on with the next row.
  if (d == T(0)) {
    ReportZeroDiagonal(i);
    return;
  }
  // Example: diagonal 4, off-diagonal sum 3 and b[i] 11 give x[i] = (11 - 3) / 4 = 2.
  x.data[i] = (b.data[i] - s) / d;
}

template <class T>
int Smoother<T>::Smoothen(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  // Returns 0 after a step, and 1 for SmoothingNone, a too-short obstacle or an unknown type.
  switch (smoothingType) {
    case SmoothingGaussSeidel:
      for (int i = 1; i <= x.total; ++i)
        GaussSeidelRow(A, b, x, i);
      return 0;
    case SmoothingNone:
      return 1;
    case SmoothingLayeredGaussSeidel:
      if (!ordered)
        OrderLayered(x);
      for (int k = 1; k <= order.length; ++k)
        GaussSeidelRow(A, b, x, order[k]);
      return 0;
    case SmoothingProjectedGaussSeidel:
      // projection is read at indices 1..x.total, so it needs at least that many entries.
      if (this->projection.total < x.total) {
        std::cout << "Smoothen: Obstacle has fewer elements than the grid!" << std::endl;
        return 1;
      }
      return ProjectedGaussSeidelStep(A, b, x);
    case SmoothingILU:
      return ILUStep(A, b, x);
  }
  std::cout << "Smoothen: Unknown smoother type!" << std::endl;
  return 1;
}

template <class T>
int Smoother<T>::OrderLayered(MultiVector<T>& x)
{
  const int D = x.nDims;
  const int N = x.total;
  Array<int> centre(D);
  int W = 0;
  for (int j = 1; j <= D; ++j) {
    // Example: a dimension of 5 gives centre 3, and one of 4 also gives centre 3.
    centre[j] = x.dims[j] / 2 + 1;
    // Each weight w below is 1 plus a squared distance and lies in 1..W, since |p - centre| is at
    // most centre - 1 in every dimension.
    W += centre[j] * centre[j];
  }
  SortedListArray sorted(N, W);
  Array<int> stride(D);
  int s = 1;
  // The first index has stride 1, so q is p's storage index counted from 1; dims (4,3) and p (2,3)
  // give q = 1 + 1 + 2*4 = 10.
  for (int j = 1; j <= D; ++j) {
    stride[j] = s;
    s *= x.dims[j];
  }
  // Odometer over the multi-index with the last index fastest.
  Array<int> p(D);
  for (int j = 1; j <= D; ++j)
    p[j] = 1;
  for (int visited = 0; visited < N; ++visited) {
    int w = 1;
    int q = 1;
    for (int j = 1; j <= D; ++j) {
      w += (p[j] - centre[j]) * (p[j] - centre[j]);
      q += (p[j] - 1) * stride[j];
    }
    sorted.InsertSorted(q, w);
    for (int j = D; j >= 1; --j) {
      if (++p[j] <= x.dims[j])
        break;
      p[j] = 1;
    }
  }
  order.Reset(N);
  // The sorted list is drained from its tail, filling order from its last slot down.
  for (int k = N; k >= 1; --k) {
    order[k] = sorted.Tail();
    sorted.CutTail();
  }
  ordered = true;
  return 0;
}

template <class T>
int Smoother<T>::ProjectedGaussSeidelStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  const MultiVector<T> previous(x);
  const T* psi = this->projection.data.data;
  for (int i = 1; i <= x.total; ++i) {
    T d;
    const T s = OffDiagonalSum(A.rows.data[i], x.data.data, d);
    if (d == T(0)) {
      ReportZeroDiagonal(i);
      continue;
    }
    const T value = (b.data[i] - s) / d;
    // x is bounded below by psi; psi[i] 0.5 and value 0.2 give 0.5.
    x.data[i] = psi[i] > value ? psi[i] : value;  // a NaN value stays NaN
  }
  // Relaxation with the factor 1.
  const T omega = T(1);
  for (int i = 1; i <= x.total; ++i)
    x.data[i] = omega * x.data[i] + (T(1) - omega) * previous.data[i];
  return 0;
}

template <class T>
int Smoother<T>::BuildILU(SparseMatrix<T>& A)
{
  const int N = A.rows.total;
  lowerFactor.Reset(A.rows.dims);
  upperFactor.Reset(A.rows.dims);
  for (int i = 1; i <= N; ++i) {
    const Line<T>& row = A.rows.data[i];
    // d starts at a_ii and loses a_ij a_ji / d_j for each lower entry. Rows j < i are already
    // finished, so row j of upperFactor holds d_j at position 1. For the tridiagonal (-1, 2, -1):
    // d1 = 2, d2 = 2 - 1/2 = 1.5, d3 = 2 - 1/1.5 = 4/3.
    T d = row.length >= 1 ? row.values[1] : T(0);
    for (int k = 2; k <= row.length; ++k) {
      const int j = row.columns[k];
      const T a = row.values[k];
      if (j < i) {
        lowerFactor.Insert(i, j, a);
        // a_ij a_ji / d_j for every entry of column i in row j.
        const Line<T>& partner = A.rows.data[j];
        T aji = T(0);
        for (int m = 1; m <= partner.length; ++m)
          if (partner.columns[m] == i)
            aji += partner.values[m];
        if (aji != T(0))
          d = d - a * aji / upperFactor.rows.data[j].values[1];
      } else {
        upperFactor.Insert(i, j, a);
      }
    }
    upperFactor.Insert(i, i, d);
  }
  // The lower entries are scaled by 1/d_j only once every d is known, and the unit diagonal goes
  // in last.
  for (int i = 1; i <= N; ++i) {
    Line<T>& lower = lowerFactor.rows.data[i];
    for (int k = 1; k <= lower.length; ++k)
      lower.values[k] = lower.values[k] / upperFactor.rows.data[lower.columns[k]].values[1];
    lowerFactor.Insert(i, i, T(1));
  }
  iluBuilt = true;
  return 0;
}

template <class T>
int Smoother<T>::ILUStep(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& x)
{
  if (!iluBuilt) {
    BuildILU(A);
    // The work vectors are sized once, together with the factors.
    iluResidual.Reset(A.rows.dims);
    iluForward.Reset(A.rows.dims);
    iluCorrection.Reset(A.rows.dims);
  }
  this->CalcResidual(A, b, x, iluResidual);
  T* y = iluForward.data.data;
  // Forward solve of L y = r; each row's loop starts at position 2, skipping the diagonal
  // position.
  for (int i = 1; i <= lowerFactor.rows.total; ++i) {
    const Line<T>& row = lowerFactor.rows.data[i];
    T yi = iluResidual.data[i];
    for (int k = 2; k <= row.length; ++k)
      yi = yi - row.values[k] * y[row.columns[k]];
    y[i] = yi;
  }
  T* z = iluCorrection.data.data;
  // Back substitution U z = y runs from the last row, because row i needs z at larger columns.
  for (int i = upperFactor.rows.total; i >= 1; --i) {
    const Line<T>& row = upperFactor.rows.data[i];
    T zi = y[i];
    for (int k = 2; k <= row.length; ++k)
      zi = zi - row.values[k] * z[row.columns[k]];
    z[i] = zi / row.values[1];
  }
  // Adding z to x completes the defect correction.
  for (int i = 1; i <= x.total; ++i)
    x.data[i] = x.data[i] + z[i];
  return 0;
}

// Only the float smoother is instantiated.
template class Smoother<float>;
