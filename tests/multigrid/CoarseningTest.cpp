#include <gtest/gtest.h>

#include <vector>

#include "MultigridFixtures.h"
#include "multigrid/Prolongation.h"

namespace {

struct LabelRun
{
  std::vector<int> points;
  std::vector<bool> coarsened;
  int result;
};

LabelRun LabelGrid(LabellingTypes type, SparseMatrix<float>& A, double threshold = 0.5)
{
  Prolongation<float> P;
  P.labellingType = type;
  P.strongThreshold = threshold;
  List<int> C;
  LabelRun run;
  run.result = P.Label(A, C);
  run.points = Points(C);
  for (int k = 1; k <= P.coarsenDimension.length; ++k)
    run.coarsened.push_back(P.coarsenDimension[k]);
  return run;
}

LabelRun LabelGrid(LabellingTypes type, const Array<int>& sizes)
{
  SparseMatrix<float> A(sizes);
  return LabelGrid(type, A);
}

TEST(GeometricLabelling, KeepsOddCoordinatesOfEveryAxisOfThreeOrMorePoints)
{
  const LabelRun run = LabelGrid(GEOMETRIC, Ints({5, 3, 1}));
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.coarsened, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(run.points, (std::vector<int>{1, 3, 5, 11, 13, 15}));
}

TEST(GeometricLabelling, EvenAxisKeepsItsLastCoordinate)
{
  EXPECT_EQ(LabelGrid(GEOMETRIC, Ints({4})).points, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(LabelGrid(GEOMETRIC, Ints({2})).points, (std::vector<int>{1, 2}));
}

TEST(SemiCoarsening, CoarsensOnlyTheLongestAxes)
{
  const LabelRun run = LabelGrid(SEMI_COARSENING, Ints({9, 5, 5}));
  EXPECT_EQ(run.coarsened, (std::vector<bool>{true, false, false}));
  ASSERT_EQ(run.points.size(), 5u * 5u * 5u);
  EXPECT_EQ(run.points[0], 1);
  EXPECT_EQ(run.points[1], 3);
  EXPECT_EQ(run.points[4], 9);
  EXPECT_EQ(run.points[5], 10);
}

TEST(Labelling, GridOfOnePointIsItsOwnCoarsePointForEveryType)
{
  for (LabellingTypes type : {RUGE_STUEBEN, GEOMETRIC, SEMI_COARSENING}) {
    SparseMatrix<float> A(Ints({1}));
    A.Insert(1, 1, 2.0f);
    EXPECT_EQ(LabelGrid(type, A).points, (std::vector<int>{1})) << "type " << type;
  }
}

TEST(Labelling, UnknownTypeIsReportedAndLeavesTheListEmpty)
{
  PoolHolder pool;
  testing::internal::CaptureStdout();
  const LabelRun run = LabelGrid(static_cast<LabellingTypes>(7), Ints({5, 2}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Prolongation: Unknown labelling type!\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.points.empty());
  EXPECT_EQ(run.coarsened, (std::vector<bool>{true, false}));
}

TEST(RugeStueben, OneDimensionalPoissonTakesEverySecondPoint)
{
  SparseMatrix<float> A;
  Poisson(Ints({7}), A);
  EXPECT_EQ(LabelGrid(RUGE_STUEBEN, A).points, (std::vector<int>{2, 4, 6}));
}

TEST(RugeStueben, StrengthCountsRatiosEqualToTheThreshold)
{
  // Row 1 couples with -4, -1, -2 to points 2, 3, 4: ratios 1, 0.25, 0.5.
  // Points 2 and 4 are strong, so they become F points of C point 1 only if
  // point 1 is taken first; give every other row no strong connection.
  SparseMatrix<float> A(Ints({4}));
  A.Insert(1, 1, 8.0f);
  A.Insert(1, 2, -4.0f);
  A.Insert(1, 3, -1.0f);
  A.Insert(1, 4, -2.0f);
  for (int i = 2; i <= 4; ++i)
    A.Insert(i, i, 1.0f);
  // Weights: 2 and 4 have one dependent (weight 2), 1 and 3 none (weight 1).
  // Point 2 is taken first; its dependent 1 becomes an F point and raises 4.
  EXPECT_EQ(LabelGrid(RUGE_STUEBEN, A).points, (std::vector<int>{2, 3, 4}));
}

TEST(RugeStueben, RowWithOnlyPositiveCouplingsHasNoStrongConnection)
{
  SparseMatrix<float> A(Ints({3}));
  for (int i = 1; i <= 3; ++i)
    A.Insert(i, i, 2.0f);
  A.Insert(1, 2, 1.0f);
  A.Insert(2, 3, 1.0f);
  A.Insert(3, 1, 1.0f);
  EXPECT_EQ(LabelGrid(RUGE_STUEBEN, A).points, (std::vector<int>{1, 2, 3}));
}

TEST(RugeStueben, EqualWeightsStartWithPointOne)
{
  // A ring: every point has two dependents.
  SparseMatrix<float> A(Ints({6}));
  for (int i = 1; i <= 6; ++i) {
    A.Insert(i, i, 2.0f);
    A.Insert(i, i % 6 + 1, -1.0f);
    A.Insert(i, (i + 4) % 6 + 1, -1.0f);
  }
  const std::vector<int> points = LabelGrid(RUGE_STUEBEN, A).points;
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front(), 1);
  EXPECT_EQ(points, (std::vector<int>{1, 3, 5}));
}

// Rows of Ruge-Stueben coarse levels hold more couplings than a 3^D
// neighbourhood; the weights then pass the bound 2 * 3^D - 2 that a
// fixed bucket array would allow.
TEST(RugeStueben, BucketArrayHoldsWeightsOfRowsLongerThanTheNeighbourhoodFault)
{
  const int n = 12;
  SparseMatrix<float> A(Ints({n}));
  for (int i = 1; i <= n; ++i) {
    A.Insert(i, i, static_cast<float>(n));
    for (int j = 1; j <= n; ++j)
      if (j != i)
        A.Insert(i, j, -1.0f);
  }
  // Every point has 11 dependents (weight 12 > 4); point 1 claims all others.
  EXPECT_EQ(LabelGrid(RUGE_STUEBEN, A).points, (std::vector<int>{1}));
}

TEST(RugeStueben, ThreeDimensionalPoissonSplitsIntoCoarseAndFinePoints)
{
  SparseMatrix<float> A;
  Poisson(Ints({5, 5, 5}), A);
  const std::vector<int> points = LabelGrid(RUGE_STUEBEN, A).points;
  // Every F point has a strong C neighbour and no two C points are adjacent
  // in this 7-point operator (the classical red-black split).
  std::vector<char> isCoarse(126, 0);
  for (int p : points)
    isCoarse[p] = 1;
  for (int i = 1; i <= 125; ++i) {
    bool coarseNeighbour = false;
    for (int k = 2; k <= RowLength(A, i); ++k)
      coarseNeighbour = coarseNeighbour || isCoarse[EntryColumn(A, i, k)] != 0;
    if (isCoarse[i] == 0) {
      EXPECT_TRUE(coarseNeighbour) << "F point " << i;
    }
  }
  EXPECT_GT(points.size(), 125u / 4);
  EXPECT_LT(points.size(), 125u);
}

} // namespace
