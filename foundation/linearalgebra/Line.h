#ifndef FOUNDATION_LINE_H
#define FOUNDATION_LINE_H

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>

#include "foundation/errors/FatalExit.h"

// 1-based view of one row's slots: slots[1] is the row's first entry.
template <class T>
class LineSlots
{
public:
  T* first;

  T& operator[](std::size_t k) const { return first[k - 1]; }
};

// One row of a sparse matrix: entries 1..length as (columns[k], values[k]),
// the diagonal (when the row holds it) at position 1. A row of a matrix
// lives in its matrix's slab; a row that needs more entries than its
// reserve moves into storage of its own, grown like Array::SetElement.
// A free-standing row (default-constructed or copied) owns its storage.
//
// `position` is the row's own cursor for GetElement/Move. Algorithms that
// may walk one row inside another walk of it use a local index instead.
template <class T>
class Line
{
public:
  LineSlots<T> values;
  LineSlots<int> columns;
  int length;
  int position;

  Line() : values{nullptr}, columns{nullptr}, length(0), position(0), capacity(0), owned(false) {}

  Line(const Line<T>& other) : Line() { Assign(other); }

  Line<T>& operator=(const Line<T>& other)
  {
    if (this != &other)
      Assign(other);
    return *this;
  }

  ~Line() { Release(); }

  // Entries the row holds before it grows.
  int Capacity() const { return capacity; }

  // The entry under the cursor; 0 when the cursor stands outside 1..length
  // (a row never walked reads nothing).
  int GetElement(int& col, T& v) const
  {
    if (position < 1 || position > length)
      return 0;
    col = columns[position];
    v = values[position];
    return 1;
  }

  int Move()
  {
    ++position;
    return position <= length ? 1 : 0;
  }

  // Appends (col, v) as entry length + 1, growing past the reserve if needed.
  void Append(int col, const T& v)
  {
    if (length == capacity)
      Grow(length + 1);
    ++length;
    columns[length] = col;
    values[length] = v;
  }

  // Puts (col, v) at position 1. The entry there moves out of the way: it
  // is merged into the first later entry of its column, else appended.
  void PlaceFirst(int col, const T& v)
  {
    if (length == 0) {
      Append(col, v);
      return;
    }
    const int c = columns[1];
    const T u = values[1];
    bool merged = false;
    for (int k = 2; k <= length; ++k)
      if (columns[k] == c) {
        values[k] = u + values[k];
        merged = true;
        break;
      }
    if (!merged)
      Append(c, u);
    columns[1] = col;
    values[1] = v;
  }

  // Points the row at slots of its matrix's slab (cap entries), empty.
  void Place(T* valueSlots, int* columnSlots, int cap)
  {
    Release();
    values.first = valueSlots;
    columns.first = columnSlots;
    capacity = cap;
    length = 0;
  }

private:
  int capacity;
  bool owned;

  void Release()
  {
    if (owned) {
      delete[] values.first;
      delete[] columns.first;
    }
    values.first = nullptr;
    columns.first = nullptr;
    owned = false;
    capacity = 0;
  }

  // Moves the entries into owned storage of at least `needed` slots.
  void Grow(int needed)
  {
    int cap = static_cast<int>(static_cast<double>(needed) * 1.41421);
    if (cap < needed)
      cap = needed;
    T* v = new (std::nothrow) T[cap];
    int* c = new (std::nothrow) int[cap];
    if (v == nullptr || c == nullptr) {
      FatalLine(FatalStream::Output, "Line: Cannot allocate a row of ", cap, " entries!");
    }
    for (int k = 0; k < length; ++k) {
      v[k] = values.first[k];
      c[k] = columns.first[k];
    }
    const int keep = length;
    Release();
    values.first = v;
    columns.first = c;
    capacity = cap;
    owned = true;
    length = keep;
  }

  void Assign(const Line<T>& other)
  {
    if (capacity < other.length) {
      length = 0;
      Grow(other.capacity > other.length ? other.capacity : other.length);
    }
    for (int k = 0; k < other.length; ++k) {
      values.first[k] = other.values.first[k];
      columns.first[k] = other.columns.first[k];
    }
    length = other.length;
    position = other.position;
  }
};

#endif
