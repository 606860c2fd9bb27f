#ifndef FOUNDATION_ROWSHAPES_H
#define FOUNDATION_ROWSHAPES_H

#include <cstdint>
#include <vector>

// The column layout of every row of a matrix, as the sweep that laid the
// rows out knows it: row i (1-based) holds the columns i + offsets[s] of its
// shape s = shapeOfRow[i], in that order, and its values lie in the matrix's
// slab at (i - 1) * Reserve(). A solver reads this instead of every column.
struct RowShapes
{
  std::vector<std::uint16_t> shapeOfRow;  // one per row, [0] unused
  std::vector<std::vector<int>> offsets;  // column - row, per shape
  int ahead = 0;    // largest offset of any row, at least 0
  int longest = 0;  // entries of the longest row
};

#endif
