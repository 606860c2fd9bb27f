/*
 * Tests SortedListArray, a list of indices 1..n kept in rising weight order with weights 1..m,
 * through its prev links, Tail and bucket table. Order rebuilds the sequence by walking back from
 * the tail, and a fixture inserts four indices so each test starts from a known order. The tests
 * cover where an insert lands within its weight run, how CutTail and Remove update the bucket
 * entry of a run, and how invalid calls report on standard output and leave the list unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/containers/SortedListArray.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Head to tail, following prev links back from the tail.
std::vector<int> Order(const SortedListArray& s)
{
  // The walk stops at 0, which marks no predecessor, so an empty list gives an empty vector.
  std::vector<int> reversed;
  for (int i = s.Tail(); i != 0; i = s.prev[i])
    reversed.push_back(i);
  return std::vector<int>(reversed.rbegin(), reversed.rend());
}

// n = 5, m = 10 with (1, 3), (2, 5), (3, 3), (4, 5): head to tail 3, 1, 4, 2.
class FourIndices : public testing::Test
{
protected:
  // Room for indices 1 to 5 and weights 1 to 10.
  SortedListArray list{5, 10};
  void SetUp() override
  {
    list.InsertSorted(1, 3);
    list.InsertSorted(2, 5);
    list.InsertSorted(3, 3);
    list.InsertSorted(4, 5);
  }
};

TEST_F(FourIndices, InsertKeepsWeightsRisingAndTheLatestFirstInItsRun)
{
  // bucket[w] holds the head of the run of weight w, which is the index inserted last with that
  // weight.
  EXPECT_EQ(Order(list), (std::vector<int>{3, 1, 4, 2}));
  EXPECT_EQ(list.Tail(), 2);
  EXPECT_EQ(list.bucket[3], 3);
  EXPECT_EQ(list.bucket[5], 4);
  // Weight 4 falls between the runs of 3 and 5, so index 5 lands after 1 and before 4.
  list.InsertSorted(5, 4);
  EXPECT_EQ(Order(list), (std::vector<int>{3, 1, 5, 4, 2}));
  EXPECT_EQ(list.Weight(5), 4);
  EXPECT_EQ(list.IsIn(5), 1);
}

TEST_F(FourIndices, CutTailTakesTheHeaviestEarliestAndEmptiesRunsItEnds)
{
  // The tail 2 is the earliest-inserted index of weight 5; the run keeps its head 4 in the bucket.
  list.CutTail();
  EXPECT_EQ(Order(list), (std::vector<int>{3, 1, 4}));
  EXPECT_EQ(list.Tail(), 4);
  EXPECT_EQ(list.bucket[5], 4);
  EXPECT_EQ(list.IsIn(2), 0);
  // Cutting 4 ends the weight-5 run, so its bucket becomes 0 and the tail moves back to 1.
  list.CutTail();
  EXPECT_EQ(list.bucket[5], 0);
  EXPECT_EQ(list.Tail(), 1);
  list.CutTail();
  list.CutTail();
  EXPECT_EQ(list.Tail(), 0);
  EXPECT_EQ(list.bucket[3], 0);
  list.CutTail();  // empty: nothing changes
  EXPECT_EQ(list.Tail(), 0);
  // Indices cut off can come back.
  list.InsertSorted(2, 1);
  EXPECT_EQ(Order(list), (std::vector<int>{2}));
}

TEST_F(FourIndices, RemoveUnlinksAndMovesTheBucketToTheNextOfItsRun)
{
  // Remove returns 0 on success; removing 3, the head of the weight-3 run, hands the bucket to 1,
  // and removing 1 then empties it.
  EXPECT_EQ(list.Remove(3), 0);
  EXPECT_EQ(list.bucket[3], 1);
  EXPECT_EQ(list.Remove(1), 0);
  EXPECT_EQ(list.bucket[3], 0);
  EXPECT_EQ(Order(list), (std::vector<int>{4, 2}));
  EXPECT_EQ(list.Remove(2), 0);  // the tail
  EXPECT_EQ(list.Tail(), 4);
  EXPECT_EQ(list.Weight(2), 0);
}

TEST_F(FourIndices, InvalidRemovalsAreReportedAndChangeNothing)
{
  // With 1 removed, 0 and 6 lie outside 1..5 and 1 is no longer in the list, so each call returns
  // 1 and prints the message.
  list.Remove(1);
  for (int i : {0, 6, 1}) {
    CaptureStdout();
    EXPECT_EQ(list.Remove(i), 1) << i;
    EXPECT_EQ(GetCapturedStdout(), "Remove: Invalid position!\n");
  }
  EXPECT_EQ(Order(list), (std::vector<int>{3, 4, 2}));
}

TEST_F(FourIndices, InsertRefusesWhatItCannotHoldMended)
{
  struct Case
  {
    int index, weight;
  };
  // Weight past the buckets, weight 0, index outside 1..n, index already in.
  for (const Case& c : {Case{5, 11}, Case{5, 0}, Case{6, 1}, Case{0, 1}, Case{2, 1}}) {
    CaptureStdout();
    // Each refusal returns 1; index 2 is already in the list, so inserting it again is refused
    // like an out-of-range value.
    EXPECT_EQ(list.InsertSorted(c.index, c.weight), 1);
    EXPECT_EQ(GetCapturedStdout(), "InsertSorted: Invalid position or weight!\n");
  }
  EXPECT_EQ(Order(list), (std::vector<int>{3, 1, 4, 2}));
  EXPECT_EQ(list.IsIn(5), 0);
}

TEST(SortedListArray, ResetEmptiesAndRefusesANegativeCount)
{
  SortedListArray list(3, 4);
  list.InsertSorted(2, 4);
  // Resetting to the same sizes returns 0 and clears every index, weight and the tail.
  EXPECT_EQ(list.Reset(3, 4), 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(list.IsIn(i), 0);
    EXPECT_EQ(list.Weight(i), 0);
  }
  EXPECT_EQ(list.Tail(), 0);
  CaptureStdout();
  // A negative count returns 1 and leaves the earlier sizes in place.
  EXPECT_EQ(list.Reset(-1, 10), 1);
  EXPECT_EQ(GetCapturedStdout(), "ListArray::Reset: Cannot reset to negative length!\n");
  EXPECT_EQ(list.nrOfIndices, 3);
  EXPECT_EQ(list.maxWeight, 4);
}

TEST(SortedListArray, DrainingByTailGivesDecreasingWeightsFirstInsertedFirst)
{
  // Against a plain model: stable sort by weight, ties by insertion order.
  const int weights[] = {4, 1, 4, 2, 7, 1, 7, 3, 4, 2, 5, 6};
  const int n = 12;
  // Ties are spread across the insertion order, so draining checks both descending weights and
  // first-inserted-first within each weight.
  SortedListArray list(n, 7);
  for (int i = 1; i <= n; ++i)
    list.InsertSorted(i, weights[i - 1]);
  std::vector<int> drained;
  while (list.Tail() != 0) {
    drained.push_back(list.Tail());
    list.CutTail();
  }
  std::vector<int> expected;
  for (int w = 7; w >= 1; --w)
    for (int i = 1; i <= n; ++i)
      if (weights[i - 1] == w)
        expected.push_back(i);
  // Once the list is drained, every bucket from 1 to 7 must be 0 as well.
  EXPECT_EQ(drained, expected);
  for (int w = 1; w <= 7; ++w)
    EXPECT_EQ(list.bucket[w], 0);
}

}  // namespace
