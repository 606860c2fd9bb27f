#ifndef FOUNDATION_SPARSEMATRIX_H
#define FOUNDATION_SPARSEMATRIX_H

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/errors/FatalExit.h"
#include "foundation/linearalgebra/Line.h"
#include "foundation/containers/MultiArray.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/RowShapes.h"
#include "foundation/memory/SpareSlab.h"

// Sparse matrix stored by rows, one row per point of a structured grid
// (row i is the point of linear index i). Every row reserves room for the
// 3^d neighbourhood of its point; all reserves lie in one slab per matrix
// (values and columns apart), so a reset allocates twice and a copy
// copies once. Slab offsets are 64-bit: 27 entries per row pass 2^31
// beyond 79 million rows. A row that needs more than its reserve grows
// into storage of its own (Line). Operators built row after row (the
// multigrid set-up, CompactRowBuilder) lay their rows out by their lengths
// instead: their reserve is 0.
//
// The diagonal entry, when a row holds it, sits at position 1: Insert and
// Add put it there, and the smoothers and solvers read it there.
template <class T>
class SparseMatrix
{
public:
  MultiArray<Line<T>> rows;
  int maxColumn;

  SparseMatrix()
      : maxColumn(0), valueSlab(nullptr), columnSlab(nullptr), slabEntries(0), reserve(0)
  {
  }

  explicit SparseMatrix(const Array<int>& dims) : SparseMatrix() { Reset(dims); }

  SparseMatrix(const SparseMatrix<T>& other) : SparseMatrix() { CopyFrom(other, other.reserve); }

  SparseMatrix<T>& operator=(const SparseMatrix<T>& other)
  {
    if (this != &other)
      CopyFrom(other, other.reserve);
    return *this;
  }

  ~SparseMatrix() { ReleaseSlab(); }

  // Exchanges rows and storage with other: the rows keep pointing into
  // their own slabs, so nothing is copied.
  void Swap(SparseMatrix<T>& other)
  {
    rows.Swap(other.rows);
    std::swap(maxColumn, other.maxColumn);
    std::swap(valueSlab, other.valueSlab);
    std::swap(columnSlab, other.columnSlab);
    std::swap(slabEntries, other.slabEntries);
    std::swap(reserve, other.reserve);
    std::swap(shapes, other.shapes);
  }

  // Discards every row and reserves 3^(length of dims) entries per row.
  int Reset(const Array<int>& dims)
  {
    shapes.reset();
    int r = 1;
    for (int k = 1; k <= dims.length; ++k)
      r *= 3;
    reserve = r;
    rows.Reset(dims);
    AllocateSlab(static_cast<std::size_t>(rows.total) * static_cast<std::size_t>(reserve));
    std::size_t offset = 0;
    for (int i = 1; i <= rows.total; ++i) {
      rows.data[i].Place(valueSlab + offset, columnSlab + offset, reserve);
      offset += static_cast<std::size_t>(reserve);
    }
    maxColumn = 0;
    return 0;
  }

  // Discards every row and takes over storage of `capacity` entries (from
  // new[]) that holds rows over the grid dims, each sized to what it holds:
  // row i is the entries start[i - 1] .. start[i] - 1 of columns and values
  // (start has one element per built row and one more). Reserve() is 0 then;
  // largestColumn becomes maxColumn.
  void AdoptRows(const Array<int>& dims, const std::vector<std::size_t>& start, int* columns,
                 T* values, std::size_t capacity, int largestColumn)
  {
    shapes.reset();
    reserve = 0;
    rows.Reset(dims);
    ReleaseSlab();
    valueSlab = values;
    columnSlab = columns;
    slabEntries = capacity;
    // Rows past the end of start (a grid with more points than rows were
    // built) stay empty.
    const std::size_t built = start.size() - 1;
    for (int i = 1; i <= rows.total; ++i) {
      const std::size_t r = static_cast<std::size_t>(i);
      const std::size_t from = r <= built ? start[r - 1] : start[built];
      const std::size_t to = r <= built ? start[r] : start[built];
      const int length = static_cast<int>(to - from);
      Line<T>& line = rows.data[i];
      line.Place(valueSlab + from, columnSlab + from, length);
      line.length = length;
    }
    maxColumn = largestColumn;
  }

  // Empties every row and keeps the storage (the finite volumes refill a
  // matrix this way before every assembly).
  void MakeRowsEmpty()
  {
    shapes.reset();
    for (int i = 1; i <= rows.total; ++i)
      rows.data[i].length = 0;
    maxColumn = 0;
  }

  // Appends (col, v); the diagonal goes to position 1, the entry there
  // moving out of its way. Never merges with an entry of the same column.
  int Insert(int row, int col, const T& v)
  {
    shapes.reset();
    NoteColumn(col);
    Line<T>& line = rows.data[row];
    if (col == row)
      line.PlaceFirst(col, v);
    else
      line.Append(col, v);
    return 0;
  }

  // Adds v into the entry of column col, or stores a new entry as Insert
  // does; a row built only by Add holds each column once.
  int Add(int row, int col, const T& v)
  {
    shapes.reset();
    NoteColumn(col);
    Line<T>& line = rows.data[row];
    if (col != row) {
      for (int k = 1; k <= line.length; ++k)
        if (line.columns[k] == col) {
          line.values[k] = v + line.values[k];
          return 0;
        }
      line.Append(col, v);
      return 0;
    }
    if (line.length >= 1 && line.columns[1] == col)
      line.values[1] = v + line.values[1];
    else
      line.PlaceFirst(col, v);
    return 0;
  }

  int GetElement(int row, int& col, T& v) { return rows.data[row].GetElement(col, v); }

  // The slab of values and the reserve of every row: the values of row i
  // start at SlabValues() + (i - 1) * Reserve() after a Reset, as long as
  // the row has not grown out of its reserve (a copy of a matrix with grown
  // rows lays its rows out by their lengths). Flat solver loops use this.
  const T* SlabValues() const { return valueSlab; }
  int Reserve() const { return reserve; }

  int Move(int row) { return rows.data[row].Move(); }

  // The layout of every row, noted by a sweep that has just laid out all
  // rows in the slab. Every change of the rows through the matrix drops it;
  // code that changes a row through its Line drops it itself.
  void NoteRowShapes(std::shared_ptr<const RowShapes> noted) { shapes = std::move(noted); }
  const RowShapes* NotedRowShapes() const { return shapes.get(); }
  std::shared_ptr<const RowShapes> SharedRowShapes() const { return shapes; }

private:
  T* valueSlab;
  int* columnSlab;
  std::size_t slabEntries;  // capacity of both slabs
  int reserve;              // 3^d entries per row; 0: rows sized by their lengths
  std::shared_ptr<const RowShapes> shapes;  // null when not known

  void NoteColumn(int col)
  {
    if (col > maxColumn)
      maxColumn = col;
  }

  void ReleaseSlab()
  {
    SpareSlab<T>::Give(valueSlab, slabEntries);
    SpareSlab<int>::Give(columnSlab, slabEntries);
    valueSlab = nullptr;
    columnSlab = nullptr;
    slabEntries = 0;
  }

  // Large slabs come from this thread's spares where one fits.
  void AllocateSlab(std::size_t entries)
  {
    ReleaseSlab();
    std::size_t valueCapacity = 0, columnCapacity = 0;
    valueSlab = SpareSlab<T>::Take(entries, valueCapacity);
    columnSlab = SpareSlab<int>::Take(entries, columnCapacity);
    if (valueSlab == nullptr || columnSlab == nullptr || valueCapacity != columnCapacity) {
      SpareSlab<T>::Give(valueSlab, valueCapacity);
      SpareSlab<int>::Give(columnSlab, columnCapacity);
      valueSlab = new (std::nothrow) T[entries];
      columnSlab = new (std::nothrow) int[entries];
      valueCapacity = entries;
    }
    slabEntries = valueCapacity;
    if (valueSlab == nullptr || columnSlab == nullptr) {
      FatalLine(FatalStream::Output, "SparseMatrix: Cannot allocate ", entries, " entries!");
    }
  }

  // Every row of the copy gets `rowReserve` slots, or its length where the
  // source row holds more; the whole copy lies in one slab.
  void CopyFrom(const SparseMatrix<T>& other, int rowReserve)
  {
    shapes.reset();
    reserve = rowReserve;
    rows.Reset(other.rows.dims);
    std::size_t entries = 0;
    for (int i = 1; i <= other.rows.total; ++i)
      entries += static_cast<std::size_t>(SlotsFor(other.rows.data[i]));
    AllocateSlab(entries);
    std::size_t offset = 0;
    for (int i = 1; i <= other.rows.total; ++i) {
      const Line<T>& from = other.rows.data[i];
      Line<T>& to = rows.data[i];
      const int slots = SlotsFor(from);
      to.Place(valueSlab + offset, columnSlab + offset, slots);
      offset += static_cast<std::size_t>(slots);
      to = from;
    }
    maxColumn = other.maxColumn;
  }

  int SlotsFor(const Line<T>& line) const
  {
    return line.length > reserve ? line.length : reserve;
  }
};

// y = A x, y shaped like A's row grid; each row's products are added in
// entry order starting from 0. x must hold A's maxColumn elements.
template <class T>
MultiVector<T> operator*(SparseMatrix<T>& A, const MultiVector<T>& x)
{
  MultiVector<T> y;
  y.Reset(A.rows.dims);
  const T* xv = x.data.data;
  for (int i = 1; i <= A.rows.total; ++i) {
    const Line<T>& row = A.rows.data[i];
    const T* values = row.values.first;
    const int* columns = row.columns.first;
    T sum = T(0);
    for (int k = 0; k < row.length; ++k)
      sum += values[k] * xv[columns[k]];
    y.data[i] = sum;
  }
  return y;
}

// y = x^T A, one-dimensional with A's maxColumn elements. Each row is
// walked with a local index; its cursor is left past its last entry.
template <class T>
MultiVector<T> operator*(const MultiVector<T>& x, SparseMatrix<T>& A)
{
  MultiVector<T> y;
  y.Reset(A.maxColumn);
  y.SetZero();
  for (int i = 1; i <= A.rows.total; ++i) {
    Line<T>& row = A.rows.data[i];
    const T xi = x.data[i];
    for (int k = 1; k <= row.length; ++k) {
      const int c = row.columns[k];
      y.data[c] = row.values[k] * xi + y.data[c];
    }
    row.position = row.length + 1;
  }
  return y;
}

#endif
