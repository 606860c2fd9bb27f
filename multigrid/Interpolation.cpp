// Building the prolongation P of a level: matrix-dependent weights from the
// couplings to coarse neighbours, or d-linear weights on a geometric grid.

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "foundation/linearalgebra/CompactRowBuilder.h"
#include "foundation/errors/FatalExit.h"
#include "multigrid/GridIndex.h"
#include "multigrid/MatrixRows.h"
#include "multigrid/Prolongation.h"

template <class T>
int Prolongation<T>::CreateProlongation(SparseMatrix<T>& A, List<int>& C)
{
  prolongationBuilt = true;
  prolongationMatrix.Reset(GridSizes(A));

  // MATRIX_DEPENDENT leaves the switch and is built below; D_LINEAR returns from the builder that
  // typeOfUnknowns selects.
  switch (static_cast<int>(interpolationType)) {
  case MATRIX_DEPENDENT:
    break;
  case D_LINEAR:
    if (typeOfUnknowns == NODES) {
      // The spreading finds coarse points by their coordinates, which only a
      // geometric labelling guarantees.
      if (labellingType != GEOMETRIC && labellingType != SEMI_COARSENING) {
        std::cout << "Prolongation: D-linear interpolation needs a geometric labelling!"
                  << std::endl;
        return 1;
      }
      return CreateNodeProlongationBilinear(A, C);
    }
    if (typeOfUnknowns == ELEMENTS)
      return CreateElementProlongationBilinear(A);
    std::cout << "Prolongation: Unknown type of variables!" << std::endl;
    return 1;
  default:
    std::cout << "CreateProlongation: Unknown prolongation type!" << std::endl;
    return 1;
  }

  // Rows are built one after another, each sized to what it holds.
  const int n = RowCount(A);
  const Array<int> table = CoarseNumberTable(C, n);
  CompactRowBuilder<T> built(n, 0);
  // Row i of P: a C point maps to its own coarse number with weight 1. An F point gets |a_ij| for
  // each coarse neighbour j, scaled to sum 1, so couplings -1 and -3 give 0.25 and 0.75, the
  // weights ProlongMatrixDependent uses when the couplings share a sign.
  for (int i = 1; i <= n; ++i) {
    built.OpenRow(i);
    if (table[i] != 0) {
      built.Insert(table[i], T(1));
      continue;
    }
    const int len = RowLength(A, i);
    T sum = T(0);
    for (int k = 2; k <= len; ++k) {
      const int j = EntryColumn(A, i, k);
      if (j >= 1 && j <= n && table[j] != 0) {
        const T magnitude = std::fabs(EntryValue(A, i, k));
        built.Insert(table[j], magnitude);
        sum += magnitude;
      }
    }
    // An F point without a coarse neighbour is reported with its index, the number of axes and its
    // coordinates, then passed to FatalLine instead of returning 1.
    if (std::fabs(static_cast<double>(sum)) < 1e-16) {
      const Array<int>& sizes = GridSizes(A);
      const Array<int> p = A.rows.Position(i);
      std::cout << "node " << i << ": " << sizes.length << std::endl;
      for (int k = 1; k <= sizes.length; ++k)
        std::cout << p[k] << " ";
      std::cout << std::endl;
      FatalLine(FatalStream::Output, "Prolongation: Interpolation of node impossible!");
    }
    const T factor = T(1) / sum;
    const int entries = built.RowLength();
    T* values = built.RowValues();
    for (int k = 0; k < entries; ++k)
      values[k] *= factor;
  }
  // The built rows go into prolongationMatrix, which Prolong and Restrict then apply.
  built.MoveInto(prolongationMatrix, GridSizes(A));
  return 0;
}

template <class T>
int Prolongation<T>::CreateNodeProlongationBilinear(SparseMatrix<T>& A, List<int>& C)
{
  const int n = RowCount(A);
  const Array<int>& sizes = GridSizes(A);
  const int d = sizes.length;
  const Array<int> table = CoarseNumberTable(C, n);
  // Rows are built one after another (the spreading fills row x only), each
  // sized to what it holds.
  CompactRowBuilder<T> built(n, 0);
  // RecursiveSpreadOut writes into this builder while spreadRows points at it; the pointer is
  // cleared after the loop so later calls insert into prolongationMatrix directly.
  spreadRows = &built;
  for (int x = 1; x <= n; ++x) {
    built.OpenRow(x);
    const Array<int> p = A.rows.Position(x);
    // k finds the first coarsened axis on which x lies between kept coordinates; if there is none,
    // x is itself a coarse point and maps to table[x] alone.
    int k = 1;
    while (k <= d && !(Coarsened(k) && BetweenKept(p[k], sizes[k])))
      ++k;
    if (k > d) {
      built.Insert(table[x], T(1));
      continue;
    }
    const int v = p[k];
    bool upper = false;
    if (v < sizes[k]) {
      Array<int> next(p);
      next[k] = v + 1;
      RecursiveSpreadOut(k, 1, p, next, sizes, table);
      upper = true;
    }
    if (v > 1) {
      Array<int> next(p);
      next[k] = v - 1;
      RecursiveSpreadOut(k, upper ? 2 : 1, p, next, sizes, table);
    }
    // Every coarse point reached got weight 1, so dividing by the count gives their mean: a point
    // between kept coordinates on two axes reaches four corners at 1/4 each, and on one axis two
    // neighbours at 1/2.
    const int entries = built.RowLength();
    const T factor = T(1) / static_cast<T>(entries);
    T* values = built.RowValues();
    for (int e = 0; e < entries; ++e)
      values[e] *= factor;
  }
  spreadRows = nullptr;
  built.MoveInto(prolongationMatrix, sizes);
  return 0;
}

template <class T>
int Prolongation<T>::CreateElementProlongationBilinear(SparseMatrix<T>&)
{
  return 0;
}

template <class T>
int Prolongation<T>::RecursiveSpreadOut(int axis, int depth, Array<int> const& fine,
                                        Array<int> current, Array<int> const& sizes,
                                        Array<int> const& table)
{
  const int d = sizes.length;
  int j = axis;
  // The search starts at axis, because the earlier axes already sit on kept coordinates and the
  // stepped axis now lands on an odd one.
  while (j <= d && !(Coarsened(j) && BetweenKept(current[j], sizes[j])))
    ++j;
  const int row = LinearIndex(fine, sizes);
  // No axis is left between kept coordinates, so current is a coarse point and gets an entry of 1
  // in the row of fine.
  if (j > d) {
    const int column = depth == 0 ? table[row] : table[LinearIndex(current, sizes)];
    if (spreadRows != nullptr)
      spreadRows->Insert(column, T(1));
    else
      prolongationMatrix.Insert(row, column, T(1));
    return 0;
  }
  const int v = current[j];
  bool upper = false;
  // current is taken by value, so the recursive calls cannot change it, and the lower branch only
  // overwrites coordinate j.
  if (v < sizes[j]) {
    current[j] = v + 1;
    RecursiveSpreadOut(j, depth + 1, fine, current, sizes, table);
    upper = true;
  }
  if (v > 1) {
    current[j] = v - 1;
    RecursiveSpreadOut(j, upper ? depth + 2 : depth + 1, fine, current, sizes, table);
  }
  return 0;
}

// Explicit instantiations for float of the members defined here.
template int Prolongation<float>::CreateProlongation(SparseMatrix<float>&, List<int>&);
template int Prolongation<float>::CreateNodeProlongationBilinear(SparseMatrix<float>&, List<int>&);
template int Prolongation<float>::CreateElementProlongationBilinear(SparseMatrix<float>&);
template int Prolongation<float>::RecursiveSpreadOut(int, int, Array<int> const&, Array<int>,
                                                     Array<int> const&, Array<int> const&);
