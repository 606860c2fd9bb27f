// The separate restriction R of a level and the operator of the next coarser
// level: P^T A P, R^T A P, or the Galerkin operator of the matrix-dependent
// interpolation formed without P.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "foundation/linearalgebra/CompactRowBuilder.h"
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

int PointCount(const Array<int>& grid)
{
  int n = grid.length > 0 ? 1 : 0;
  for (int k = 1; k <= grid.length; ++k)
    n *= grid[k];
  return n;
}

// For every coarse row I, the terms (i, entry) of the fine rows i whose entry
// holds column I, in increasing i and entry: those of row I at
// start[I] .. start[I + 1] - 1. Columns outside 1..rows are left out.
struct FineTerms
{
  std::vector<size_t> start;
  std::vector<int> row;
  std::vector<int> entry;
};

template <class Column>
FineTerms GatherFineTerms(int n, int rows, Column column)
{
  FineTerms terms;
  terms.start.assign(static_cast<size_t>(rows) + 2, 0);
  for (int i = 1; i <= n; ++i)
    column(i, [&](int, int I) {
      if (I >= 1 && I <= rows)
        ++terms.start[static_cast<size_t>(I) + 1];
    });
  for (int I = 1; I <= rows; ++I)
    terms.start[static_cast<size_t>(I) + 1] += terms.start[static_cast<size_t>(I)];
  terms.row.resize(terms.start[static_cast<size_t>(rows) + 1]);
  terms.entry.resize(terms.row.size());
  std::vector<size_t> fill(terms.start);
  for (int i = 1; i <= n; ++i)
    column(i, [&](int e, int I) {
      if (I >= 1 && I <= rows) {
        const size_t at = fill[static_cast<size_t>(I)]++;
        terms.row[at] = i;
        terms.entry[at] = e;
      }
    });
  return terms;
}

// A matrix's rows copied flat, row i at start[i] .. start[i + 1] - 1: the
// product reads rows of P many times over, and a flat copy keeps the rows it
// reads close together in the cache.
template <class T>
struct FlatRows
{
  std::vector<size_t> start;
  std::vector<int> column;
  std::vector<T> value;

  explicit FlatRows(const SparseMatrix<T>& M)
  {
    const int n = RowCount(M);
    start.resize(static_cast<size_t>(n) + 2, 0);
    for (int i = 1; i <= n; ++i)
      start[i + 1] = start[i] + static_cast<size_t>(RowLength(M, i));
    column.resize(start[n + 1]);
    value.resize(start[n + 1]);
    for (int i = 1; i <= n; ++i) {
      const Line<T>& line = M.rows.data[i];
      std::copy(line.columns.first, line.columns.first + line.length, column.begin() + start[i]);
      std::copy(line.values.first, line.values.first + line.length, value.begin() + start[i]);
    }
  }
};

// Room to start a coarse operator of `rows` rows with: twice the average
// row length of A per row (a Galerkin operator's rows are about as long as
// A's on geometric levels and longer on algebraic ones).
template <class T>
size_t ExpectedCoarseEntries(const SparseMatrix<T>& A, int rows)
{
  const int n = RowCount(A);
  size_t entries = 0;
  for (int i = 1; i <= n; ++i)
    entries += static_cast<size_t>(RowLength(A, i));
  return n == 0 ? 0 : 2 * (entries / static_cast<size_t>(n) + 1) * static_cast<size_t>(rows);
}

template <class T>
FineTerms FineTermsOfCoarseRows(const SparseMatrix<T>& left, int n, int rows)
{
  return GatherFineTerms(n, rows, [&](int i, auto take) {
    const int len = i <= RowCount(left) ? RowLength(left, i) : 0;
    for (int l = 1; l <= len; ++l)
      take(l, EntryColumn(left, i, l));
  });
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
    CompactRowBuilder<T> built(n, C.count);
    for (int h = 1; h <= n; ++h)
      if (table[h] != 0) {
        built.OpenRow(h);
        built.Add(table[h], T(1));
      }
    built.MoveInto(restrictionMatrix, GridSizes(A));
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

// The coarse rows are built one after another, each from the fine rows that
// reach it through `left`, visited in increasing order: every coarse row
// receives its terms in the order of the loops over fine rows i, entries
// (j, a_ij) of A, entries of row i of `left` and entries of row j of P, so
// its entries and their sums come out as a scatter over the fine rows through
// SparseMatrix::Add leaves them.
template <class T>
int Prolongation<T>::ProductWithProlongation(SparseMatrix<T>& A, SparseMatrix<T>& left,
                                             SparseMatrix<T>& coarse)
{
  const Array<int> grid = CoarseGrid(GridSizes(A));
  const int rows = PointCount(grid);
  SparseMatrix<T>& P = prolongationMatrix;
  const int n = RowCount(A);
  const FineTerms reach = FineTermsOfCoarseRows(left, n, rows);
  const FlatRows<T> flatP(P);
  CompactRowBuilder<T> built(rows, P.maxColumn);
  built.ReserveEntries(ExpectedCoarseEntries(A, rows));
  // A row of P meets a coarse row many times over: after its first visit
  // its columns' slots in the row are kept (slotsOfP) and valid while the
  // row's entries stay where they are (visit[j] == visits).
  std::vector<int> slotsOfP(flatP.column.size());
  std::vector<long> visit(flatP.start.size(), 0);
  long visits = 0;
  long moves = 0;
  for (int I = 1; I <= rows; ++I) {
    built.OpenRow(I);
    ++visits;
    const size_t end = reach.start[I + 1];
    for (size_t t = reach.start[I]; t < end;) {
      const int i = reach.row[t];
      size_t u = t + 1;
      while (u < end && reach.row[u] == i)
        ++u;
      const int lenA = RowLength(A, i);
      for (int a = 1; a <= lenA; ++a) {
        const int j = EntryColumn(A, i, a);
        const T aij = EntryValue(A, i, a);
        const size_t from = flatP.start[j];
        const int lenP = static_cast<int>(flatP.start[j + 1] - from);
        const int* columns = flatP.column.data() + from;
        const T* values = flatP.value.data() + from;
        for (size_t s = t; s < u; ++s) {
          const T aL = aij * EntryValue(left, i, reach.entry[s]);
          if (visit[j] == visits) {
            built.AddScaledAtSlots(slotsOfP.data() + from, values, lenP, aL);
            continue;
          }
          built.AddScaled(columns, values, lenP, aL);
          if (built.EntriesMoved() != moves) {
            moves = built.EntriesMoved();
            ++visits;
          }
          for (int k = 0; k < lenP; ++k)
            slotsOfP[from + static_cast<size_t>(k)] = built.SlotOf(columns[k]);
          visit[j] = visits;
        }
      }
      t = u;
    }
  }
  built.MoveInto(coarse, grid);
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

  // Coarse row after coarse row, as in ProductWithProlongation: the terms
  // reach each row in the order of a scatter over the fine rows j.
  const int rows = C.count;
  const FineTerms reach = GatherFineTerms(n, rows, [&](int j, auto take) {
    for (size_t x = start[j]; x < start[j + 1]; ++x)
      take(static_cast<int>(x - start[j]), pairs[x].coarse);
  });
  CompactRowBuilder<T> built(rows, rows);
  built.ReserveEntries(ExpectedCoarseEntries(A, rows));
  for (int K = 1; K <= rows; ++K) {
    built.OpenRow(K);
    const size_t end = reach.start[K + 1];
    for (size_t t = reach.start[K]; t < end;) {
      const int j = reach.row[t];
      size_t u = t + 1;
      while (u < end && reach.row[u] == j)
        ++u;
      const int len = RowLength(A, j);
      for (int a = 1; a <= len; ++a) {
        const int m = EntryColumn(A, j, a);
        if (m < 1 || m > n)
          continue;
        const T ajm = EntryValue(A, j, a);
        for (size_t s = t; s < u; ++s) {
          const Pair<T>& Kp = pairs[start[j] + static_cast<size_t>(reach.entry[s])];
          for (size_t y = start[m]; y < start[m + 1]; ++y) {
            const Pair<T>& M = pairs[y];
            T value;
            if (Kp.unit)
              value = M.unit ? ajm : M.weight * ajm;
            else
              value = M.unit ? Kp.weight * ajm : (Kp.weight * ajm) * M.weight;
            built.Add(M.coarse, value);
          }
        }
      }
      t = u;
    }
  }
  built.MoveInto(coarse, LineGrid(rows));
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
