// Choice of the coarse points of a level: geometric coarsening of every axis,
// semi-coarsening of the longest axes, and the algebraic Ruge-Stueben split.

#include <iostream>
#include <vector>

#include "foundation/containers/SortedListArray.h"
#include "multigrid/GridIndex.h"
#include "multigrid/MatrixRows.h"
#include "multigrid/Prolongation.h"

namespace {

// Appends, in column-major order (first axis fastest), every point whose
// coordinates are all kept on their axes.
void AppendKeptPoints(const Array<int>& sizes, const Array<bool>& coarsened, List<int>& C)
{
  const int d = sizes.length;
  if (d == 0)
    return;
  std::vector<std::vector<int>> kept(d + 1);
  for (int k = 1; k <= d; ++k) {
    kept[k] = KeptCoordinates(sizes[k], coarsened[k]);
    if (kept[k].empty())
      return;
  }
  std::vector<size_t> at(d + 1, 0);
  Array<int> p(d);
  for (;;) {
    for (int k = 1; k <= d; ++k)
      p[k] = kept[k][at[k]];
    C.Append(LinearIndex(p, sizes));
    int k = 1;
    while (k <= d && at[k] + 1 == kept[k].size())
      at[k++] = 0;
    if (k > d)
      return;
    ++at[k];
  }
}

// Compressed rows: entries of row i at offsets start[i] .. start[i + 1] - 1.
struct StrengthRows
{
  std::vector<size_t> start;
  std::vector<int> column;

  int Length(int i) const { return static_cast<int>(start[i + 1] - start[i]); }
};

} // namespace

template <class T>
Prolongation<T>::Prolongation()
  : prolongationBuilt(false),
    restrictionDiffers(false),
    restrictionBuilt(false),
    typeOfUnknowns(NODES),
    strongThreshold(0.0),
    labellingType(GEOMETRIC),
    interpolationType(MATRIX_DEPENDENT),
    restrictionType(INJECTION)
{
}

template <class T>
bool Prolongation<T>::Coarsened(int k) const
{
  return k >= 1 && k <= coarsenDimension.length && coarsenDimension[k];
}

template <class T>
int Prolongation<T>::Label(SparseMatrix<T>& A, List<int>& C)
{
  const Array<int>& sizes = GridSizes(A);
  const int d = sizes.length;
  coarsenDimension.Reset(d);
  for (int k = 1; k <= d; ++k)
    coarsenDimension[k] = sizes[k] >= 3;

  switch (static_cast<int>(labellingType)) {
  case RUGE_STUEBEN:
    LabelRugeStueben(A, C);
    return 0;
  case GEOMETRIC:
    AppendKeptPoints(sizes, coarsenDimension, C);
    return 0;
  case SEMI_COARSENING: {
    int largest = 0;
    for (int k = 1; k <= d; ++k)
      if (sizes[k] > largest)
        largest = sizes[k];
    for (int k = 1; k <= d; ++k)
      coarsenDimension[k] = sizes[k] == largest && sizes[k] > 2;
    AppendKeptPoints(sizes, coarsenDimension, C);
    return 0;
  }
  default:
    std::cout << "Prolongation: Unknown labelling type!" << std::endl;
    return 1;
  }
}

template <class T>
int Prolongation<T>::LabelRugeStueben(SparseMatrix<T>& A, List<int>& C)
{
  const int n = RowCount(A);

  // Strength: j is a strong connection of i when -a_ij reaches the threshold
  // relative to the largest -a_ik of row i. S holds, per row i, the points i
  // depends on strongly; St, per row j, the points that depend strongly on j
  // (in increasing i, as a row-by-row scatter gives them).
  StrengthRows S, St;
  S.start.assign(static_cast<size_t>(n) + 2, 0);
  St.start.assign(static_cast<size_t>(n) + 2, 0);
  std::vector<int> strongCount(static_cast<size_t>(n) + 1, 0);
  std::vector<int> dependents(static_cast<size_t>(n) + 2, 0);
  std::vector<char> strong;
  std::vector<size_t> strongStart(static_cast<size_t>(n) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    const int len = RowLength(A, i);
    T largest = T(0);
    for (int k = 2; k <= len; ++k) {
      const T v = T(0) - EntryValue(A, i, k);
      if (v > largest)
        largest = v;
    }
    strongStart[i] = strong.size();
    for (int k = 2; k <= len; ++k) {
      // A row without a negative coupling has no strong connection.
      const int j = EntryColumn(A, i, k);
      const bool isStrong =
        largest != T(0) && j >= 1 && j <= n &&
        static_cast<double>((T(0) - EntryValue(A, i, k)) / largest) >= strongThreshold;
      strong.push_back(isStrong ? 1 : 0);
      if (isStrong) {
        ++strongCount[i];
        ++dependents[j];
      }
    }
  }
  strongStart[n + 1] = strong.size();
  for (int i = 1; i <= n; ++i) {
    S.start[i + 1] = S.start[i] + strongCount[i];
    St.start[i + 1] = St.start[i] + dependents[i];
  }
  S.column.resize(S.start[n + 1]);
  St.column.resize(St.start[n + 1]);
  std::vector<size_t> fillS(S.start.begin(), S.start.end());
  std::vector<size_t> fillSt(St.start.begin(), St.start.end());
  for (int i = 1; i <= n; ++i) {
    const int len = RowLength(A, i);
    for (int k = 2; k <= len; ++k) {
      if (strong[strongStart[i] + static_cast<size_t>(k - 2)] == 0)
        continue;
      const int j = EntryColumn(A, i, k);
      S.column[fillS[i]++] = j;
      St.column[fillSt[j]++] = i;
    }
  }

  // A weight starts at 1 + the number of dependents and rises by at most one
  // per dependent that becomes an F point, so it never passes 1 + 2 x the
  // longest row of St; the buckets are sized for that.
  int longest = 0;
  for (int i = 1; i <= n; ++i)
    if (St.Length(i) > longest)
      longest = St.Length(i);
  SortedListArray undecided;
  undecided.Reset(n, 1 + 2 * longest);
  for (int t = 1; t <= n; ++t)
    undecided.InsertSorted(t, 1 + St.Length(t));

  std::vector<char> coarse(static_cast<size_t>(n) + 1, 0);
  while (undecided.Tail() != 0) {
    const int d = undecided.Tail();
    coarse[d] = 1;
    undecided.CutTail();
    for (size_t a = St.start[d]; a < St.start[d + 1]; ++a) {
      const int j = St.column[a];
      if (!undecided.IsIn(j))
        continue;
      undecided.Remove(j);
      for (size_t b = S.start[j]; b < S.start[j + 1]; ++b) {
        const int k = S.column[b];
        if (!undecided.IsIn(k))
          continue;
        const int w = undecided.Weight(k);
        undecided.Remove(k);
        undecided.InsertSorted(k, w + 1);
      }
    }
  }
  for (int i = 1; i <= n; ++i)
    if (coarse[i] != 0)
      C.Append(i);
  return 0;
}

template class Prolongation<float>;
