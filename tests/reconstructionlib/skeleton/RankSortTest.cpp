/*
 * Checks SortRanks against std::sort on hand-built and randomly drawn rank vectors that differ in
 * size, in how densely they fill their range, in repeats and in how far apart their values lie, up
 * to the largest int. Each case is sorted in place by SortRanks and compared element by element
 * with a sorted copy.
 */
#include "reconstructionlib/skeleton/RankSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
struct RankCase
{
  std::string name;
  std::vector<int> ranks;
};

// Ranks drawn from [0, range): `count` distinct ones, or with repeats.
std::vector<int> Drawn(int count, int range, bool distinct, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> rank(0, range - 1);
  std::vector<int> ranks;
  std::set<int> taken;
  // With distinct set, a draw already in taken is dropped, so the loop runs until count different
  // values turn up; a count above range would never finish.
  while (ranks.size() < static_cast<std::size_t>(count))
  {
    const int r = rank(random);
    if (!distinct || taken.insert(r).second)
      ranks.push_back(r);
  }
  return ranks;
}

TEST(RankSort, SortsRanksLikeAPlainSortWhateverTheirDensityRepeatsAndSize)
{
  std::vector<int> reversed(5000);
  // Filling through reverse iterators writes 4999 down to 0.
  std::iota(reversed.rbegin(), reversed.rend(), 0);
  std::vector<int> edges = Drawn(3000, 1 << 16, true, 7);
  edges.push_back(0);
  edges.push_back((1 << 16) + 63); // the last bit of a word, past the others
  const std::vector<RankCase> cases = {
      {"empty", {}},
      {"few", {9, 3, 70000, 0, 3}},
      {"dense distinct", Drawn(20000, 21000, true, 1)},
      {"every rank once, reversed", reversed},
      {"dense with repeats", Drawn(20000, 15000, false, 2)},
      {"one repeat among distinct", [] {
         std::vector<int> r = Drawn(4000, 5000, true, 3);
         // Copying one drawn rank makes exactly one value appear twice among otherwise distinct
         // ranks.
         r.push_back(r[1234]);
         return r;
       }()},
      {"sparse distinct", Drawn(500, 1 << 30, true, 4)},
      {"sparse with repeats", Drawn(5000, 1 << 28, false, 5)},
      {"far ranks at the edges of words", edges},
      {"sparse up to the largest int", [] {
         std::vector<int> r = Drawn(3000, 1 << 30, true, 6);
         r.push_back(std::numeric_limits<int>::max());
         r.push_back((1 << 30) + 5);
         return r;
       }()},
  };
  for (const RankCase& c : cases)
  {
    std::vector<int> expected = c.ranks;
    std::sort(expected.begin(), expected.end());
    std::vector<int> sorted = c.ranks;
    SortRanks(sorted);
    EXPECT_EQ(sorted, expected) << c.name;
  }
}
} // namespace
