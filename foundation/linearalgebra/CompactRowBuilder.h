#ifndef FOUNDATION_COMPACTROWBUILDER_H
#define FOUNDATION_COMPACTROWBUILDER_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "foundation/containers/Array.h"
#include "foundation/linearalgebra/SparseMatrix.h"

// Builds the rows of a sparse matrix one after another, in increasing row
// order, and hands them to the matrix sized to what they hold. Insert and Add
// on the open row leave exactly the entries, in exactly the order and with
// exactly the sums, that SparseMatrix::Insert and SparseMatrix::Add leave
// when called with the same row in the same sequence.
//
// Add finds the entry of a column through a table column -> slot of the open
// row, so a term costs the same however long the row is; the table is
// cleared for the row's columns when the row closes. A row is built by
// Insert alone or by Add alone (Insert may store a column twice, which the
// table does not follow).
template <class T>
class CompactRowBuilder
{
public:
  // Rows 1..rowCount; Add's table starts with room for columns up to
  // columnBound and grows if a larger column comes.
  CompactRowBuilder(int rowCount, int columnBound)
    : rowCount(rowCount), openRow(0), addedInRow(false), largestColumn(0),
      slotOfColumn(static_cast<std::size_t>(columnBound > 0 ? columnBound : 0) + 1, 0),
      columns(nullptr), values(nullptr), size(0), capacity(0), moves(0)
  {
    start.reserve(static_cast<std::size_t>(rowCount) + 1);
    start.push_back(0);
  }

  ~CompactRowBuilder()
  {
    delete[] columns;
    delete[] values;
  }

  CompactRowBuilder(const CompactRowBuilder&) = delete;
  CompactRowBuilder& operator=(const CompactRowBuilder&) = delete;

  // Room for `entries` entries in all, so that rows up to that many need not
  // move their storage.
  void ReserveEntries(std::size_t entries)
  {
    if (entries > capacity)
      Grow(entries);
  }

  // Closes the open row and opens `row`, which lies after it; rows between
  // them stay empty.
  void OpenRow(int row)
  {
    if (openRow != 0)
      CloseRow();
    while (static_cast<int>(start.size()) < row)
      start.push_back(size);
    openRow = row;
  }

  int RowLength() const { return static_cast<int>(size - start.back()); }
  // Values of the open row's entries 1..RowLength() at [0 .. RowLength() - 1].
  T* RowValues() { return values + start.back(); }

  // As SparseMatrix::Insert(openRow, col, v).
  void Insert(int col, const T& v)
  {
    NoteColumn(col);
    if (col != openRow || RowLength() == 0)
      Append(col, v);
    else
      PlaceFirst(col, v);
  }

  // As SparseMatrix::Add(openRow, col, v).
  void Add(int col, const T& v)
  {
    NoteColumn(col);
    addedInRow = true;
    if (static_cast<std::size_t>(col) >= slotOfColumn.size())
      slotOfColumn.resize(static_cast<std::size_t>(col) + 1, 0);
    const std::size_t first = start.back();
    int& slot = slotOfColumn[static_cast<std::size_t>(col)];
    if (col != openRow) {
      if (slot != 0) {
        T& entry = values[first + static_cast<std::size_t>(slot - 1)];
        entry = v + entry;
        return;
      }
      Append(col, v);
      slot = RowLength();
      return;
    }
    if (slot == 1) {
      values[first] = v + values[first];
      return;
    }
    if (RowLength() == 0) {
      Append(col, v);
      slot = 1;
      return;
    }
    const int moved = columns[first];
    const int at = PlaceFirst(col, v);
    ++moves;
    slotOfColumn[static_cast<std::size_t>(moved)] = at;
    slot = 1;
  }

  // Add(columns[k], scale * values[k]) for k = 0 .. count - 1, in that
  // order; the columns lie within the table (at most columnBound).
  void AddScaled(const int* columns, const T* values, int count, T scale)
  {
    addedInRow = true;
    const int* slots = slotOfColumn.data();
    T* row = this->values + start.back();
    for (int k = 0; k < count; ++k) {
      const int col = columns[k];
      const T v = scale * values[k];
      const int slot = slots[col];
      // In a row built by Add a column has one entry, and the diagonal has
      // a slot only at position 1, where it accumulates.
      if (slot != 0) {
        row[slot - 1] = v + row[slot - 1];
        continue;
      }
      Add(col, v);
      slots = slotOfColumn.data();
      row = this->values + start.back();
    }
  }

  // The slot (1-based) of column col in the open row of Add terms, 0 when
  // it has none.
  int SlotOf(int col) const { return slotOfColumn[static_cast<std::size_t>(col)]; }

  // How often an entry has moved to make room for the diagonal: slots taken
  // with SlotOf stay valid while this stays the same.
  long EntriesMoved() const { return moves; }

  // values[k] scaled, added into the open row's entries of slot slots[k]
  // (all taken with SlotOf since the last move) for k = 0 .. count - 1: as
  // AddScaled for columns that all have an entry.
  void AddScaledAtSlots(const int* slots, const T* values, int count, T scale)
  {
    T* row = this->values + start.back();
    for (int k = 0; k < count; ++k) {
      T& entry = row[slots[k] - 1];
      entry = scale * values[k] + entry;
    }
  }

  // Closes the open row and hands all rows to M over the grid dims (whose
  // points must number rowCount), storage and all; the builder is left empty.
  void MoveInto(SparseMatrix<T>& M, const Array<int>& dims)
  {
    if (openRow != 0)
      CloseRow();
    while (static_cast<int>(start.size()) <= rowCount)
      start.push_back(size);
    if (columns == nullptr)
      Grow(1);
    M.AdoptRows(dims, start, columns, values, capacity, largestColumn);
    columns = nullptr;
    values = nullptr;
    size = capacity = 0;
    start.assign(1, 0);
    largestColumn = 0;
  }

private:
  int rowCount;
  int openRow;     // 0 when no row is open
  bool addedInRow;
  int largestColumn;
  std::vector<int> slotOfColumn;  // 1-based slot in the open row, 0: none
  std::vector<std::size_t> start;  // start.back(): first entry of the open row
  // Entries of all rows, from new[] (the matrix takes them over).
  int* columns;
  T* values;
  std::size_t size;
  std::size_t capacity;
  long moves;

  void NoteColumn(int col)
  {
    if (col > largestColumn)
      largestColumn = col;
  }

  void Append(int col, const T& v)
  {
    if (size == capacity)
      Grow(capacity < 1024 ? 1024 : 2 * capacity);
    columns[size] = col;
    values[size] = v;
    ++size;
  }

  void Grow(std::size_t entries)
  {
    int* c = new int[entries];
    T* v = new T[entries];
    std::copy(columns, columns + size, c);
    std::copy(values, values + size, v);
    delete[] columns;
    delete[] values;
    columns = c;
    values = v;
    capacity = entries;
  }

  // Puts (col, v) first; the first entry moves out of its way, merged into
  // the first later entry of its column or appended. Gives the slot the
  // moved entry ends in.
  int PlaceFirst(int col, const T& v)
  {
    const std::size_t first = start.back();
    const std::size_t end = size;
    const int c = columns[first];
    const T u = values[first];
    int at = 0;
    for (std::size_t k = first + 1; k < end; ++k)
      if (columns[k] == c) {
        values[k] = u + values[k];
        at = static_cast<int>(k - first) + 1;
        break;
      }
    if (at == 0) {
      Append(c, u);
      at = RowLength();
    }
    columns[first] = col;
    values[first] = v;
    return at;
  }

  void CloseRow()
  {
    if (addedInRow)
      for (std::size_t k = start.back(); k < size; ++k)
        if (static_cast<std::size_t>(columns[k]) < slotOfColumn.size())
          slotOfColumn[static_cast<std::size_t>(columns[k])] = 0;
    addedInRow = false;
    start.push_back(size);
    openRow = 0;
  }
};

#endif
