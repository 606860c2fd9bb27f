#include "reconstructionlib/skeleton/RankSort.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace
{
void SortByDigits(std::vector<int>& ranks, int highest)
{
  constexpr int Digit = 11;
  std::vector<int> sorted(ranks.size());
  // Ranks are not negative: three digits cover all 31 bits, and a shift
  // beyond them would be undefined.
  for (int shift = 0; shift < 31 && (highest >> shift) != 0; shift += Digit)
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

// Marks the ranks in a bit set and reads them back in order; false (ranks
// untouched) when one came twice.
bool SortByBits(std::vector<int>& ranks, int highest)
{
  std::vector<std::uint64_t> marked(static_cast<std::size_t>(highest) / 64 + 1);
  std::size_t distinct = 0;
  for (int r : ranks)
  {
    std::uint64_t& word = marked[static_cast<std::size_t>(r) / 64];
    const std::uint64_t bit = std::uint64_t(1) << (r % 64);
    distinct += (word & bit) == 0;
    word |= bit;
  }
  if (distinct != ranks.size())
    return false;
  std::size_t out = 0;
  for (std::size_t w = 0; w < marked.size(); ++w)
    for (std::uint64_t bits = marked[w]; bits != 0; bits &= bits - 1)
      ranks[out++] = static_cast<int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
  return true;
}
} // namespace

void SortRanks(std::vector<int>& ranks)
{
  if (ranks.size() < 64)
  {
    std::sort(ranks.begin(), ranks.end());
    return;
  }
  const int highest = *std::max_element(ranks.begin(), ranks.end());
  // The bit set's walk stays below a few reads per rank.
  if (static_cast<std::size_t>(highest) / 64 <= 4 * ranks.size() && SortByBits(ranks, highest))
    return;
  SortByDigits(ranks, highest);
}
