#include "reconstructionlib/skeleton/RankSort.h"

#include <algorithm>
#include <cstddef>
#include <utility>

void SortRanks(std::vector<int>& ranks)
{
  if (ranks.size() < 64)
  {
    std::sort(ranks.begin(), ranks.end());
    return;
  }
  constexpr int Digit = 11;
  const int highest = *std::max_element(ranks.begin(), ranks.end());
  std::vector<int> sorted(ranks.size());
  for (int shift = 0; (highest >> shift) != 0; shift += Digit)
  {
    std::size_t start[std::size_t(1) << Digit] = {};
    for (int r : ranks)
      ++start[(r >> shift) & ((1 << Digit) - 1)];
    std::size_t before = 0;
    for (std::size_t& s : start)
      before += std::exchange(s, before);
    for (int r : ranks)
      sorted[start[(r >> shift) & ((1 << Digit) - 1)]++] = r;
    ranks.swap(sorted);
  }
}
