#ifndef MULTIGRID_MATRIXROWS_H
#define MULTIGRID_MATRIXROWS_H

#include "foundation/linearalgebra/SparseMatrix.h"

// Read access to a sparse matrix's rows by local indices: the set-up walks
// rows with these instead of the rows' own cursors, so walks over one row may
// nest. Entry 1 of a row is its diagonal when the row holds one.
template <class T>
inline int RowCount(const SparseMatrix<T>& A)
{
  return A.rows.total;
}

template <class T>
inline const Array<int>& GridSizes(const SparseMatrix<T>& A)
{
  return A.rows.dims;
}

template <class T>
inline int RowLength(const SparseMatrix<T>& A, int i)
{
  return A.rows.data[i].length;
}

template <class T>
inline int EntryColumn(const SparseMatrix<T>& A, int i, int k)
{
  return A.rows.data[i].columns[k];
}

template <class T>
inline T EntryValue(const SparseMatrix<T>& A, int i, int k)
{
  return A.rows.data[i].values[k];
}

template <class T>
inline T& EntryValueRef(SparseMatrix<T>& A, int i, int k)
{
  return A.rows.data[i].values[k];
}

#endif
