#ifndef RECONSTRUCTIONLIB_RANKSORT_H
#define RECONSTRUCTIONLIB_RANKSORT_H

#include <vector>

// Sorts list ranks (not negative) by their bits, eleven at a time from the
// lowest: a few walks over them however many they are.
void SortRanks(std::vector<int>& ranks);

#endif
