#ifndef MULTIGRID_GRIDINDEX_H
#define MULTIGRID_GRIDINDEX_H

#include <vector>

#include "foundation/containers/Array.h"
#include "foundation/containers/List.h"

// Index helpers shared by the level set-up and the transfers.

// Element i = coarse number of fine point i (its 1-based position in C), 0 for
// an F point. C is walked from its head; an empty C leaves every element 0.
inline Array<int> CoarseNumberTable(List<int>& C, int n)
{
  Array<int> table(n);
  table.SetZero();
  C.cursor = C.head;
  int point = 0;
  int r = 0;
  while (C.GetElement(point) != 0) {
    ++r;
    if (point >= 1 && point <= n)
      table[point] = r;
    C.Move();
  }
  return table;
}

// Coordinates a geometric coarsening keeps on an axis of n points: 1, 3, 5,
// .. stepping by 2 while that stays inside, then on to n (1, 3, .., n - 1, n
// for an even n). An axis that is not coarsened keeps every coordinate.
inline std::vector<int> KeptCoordinates(int n, bool coarsened)
{
  std::vector<int> kept;
  if (n < 1)
    return kept;
  for (int c = 1;; c = (c <= n - 2 && coarsened) ? c + 2 : c + 1) {
    kept.push_back(c);
    if (c >= n)
      break;
  }
  return kept;
}

// True when coordinate c of an axis of n points is not kept by the geometric
// coarsening of that axis: an even coordinate other than the last one.
inline bool BetweenKept(int c, int n)
{
  return c % 2 == 0 && c != n;
}

// Column-major linear index (first axis fastest) of a 1-based multi-index.
inline int LinearIndex(const Array<int>& p, const Array<int>& sizes)
{
  int lin = p[sizes.length];
  for (int k = sizes.length - 1; k >= 1; --k)
    lin = (lin - 1) * sizes[k] + p[k];
  return lin;
}

#endif
