#ifndef RECONSTRUCTIONLIB_RANKSORT_H
#define RECONSTRUCTIONLIB_RANKSORT_H

#include <vector>

// Sorts list ranks (not negative). Distinct ranks that are not too sparse
// are marked in a bit set of the largest rank's size and read back in
// order: a small set walked once, where sorting by digits scatters every
// rank over thousands of places per digit. Others are sorted by their bits,
// eleven at a time from the lowest: a few walks over them however many
// they are.
void SortRanks(std::vector<int>& ranks);

#endif
