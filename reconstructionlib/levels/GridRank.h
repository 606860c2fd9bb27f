#ifndef RECONSTRUCTIONLIB_GRIDRANK_H
#define RECONSTRUCTIONLIB_GRIDRANK_H

#include <cstdint>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/VoxelGrid.h"

// Rank of c on the grid, or -1 when the grid does not hold c. The guess is
// tried first, without reading c: walking a list in reverse grid order (as
// the finest level is made) and guessing one below the last rank found
// guesses right every time.
inline std::int64_t GridRankOf(const VoxelGrid& grid, const Compartment* c, std::int64_t guess)
{
  if (guess >= 0 && guess < grid.Count() && grid.AtRank(guess) == c)
    return guess;
  const std::int64_t rank = grid.RankAt(c->start[1], c->start[2], c->start[3]);
  return rank >= 0 && grid.AtRank(rank) == c ? rank : -1;
}

#endif
