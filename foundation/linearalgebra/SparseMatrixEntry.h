#ifndef FOUNDATION_SPARSEMATRIXENTRY_H
#define FOUNDATION_SPARSEMATRIXENTRY_H

// One (value, column) entry of a matrix row held in a list; the column is
// 1-based.
template <class T>
struct SparseMatrixEntry
{
  T value;
  int column;
};

#endif
