/*
 * Tests of Prolongation's interpolation, read back through Row, which gives each fine row's
 * entries as (coarse number, weight) pairs in stored order. The Level helper labels the points of
 * A, which fills the coarse list C, and then builds P from A and C. Matrix-dependent cases check
 * that weights follow the coupling magnitudes to coarse points and that a fine point whose coarse
 * couplings are too weak ends the process. D-linear cases check weights on geometric grids. The
 * remaining cases check that unsupported labellings, unknown types and element unknowns report and
 * leave every row empty.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <utility>
#include <vector>

#include "MultigridFixtures.h"
#include "multigrid/Prolongation.h"

namespace {

using Entries = std::vector<std::pair<int, float>>;

// A level record configured for labelling `labelling` and interpolation
// `interpolation`, labelled and interpolated over A.
struct Level
{
  Prolongation<float> P;
  List<int> C;
  int result = 0;

  // Label must run first: it fills C, which CreateProlongation then reads. result keeps
  // CreateProlongation's return value, 0 on success and 1 on a refused type in these tests.
  Level(SparseMatrix<float>& A, LabellingTypes labelling, InterpolationTypes interpolation)
  {
    P.labellingType = labelling;
    P.interpolationType = interpolation;
    P.typeOfUnknowns = NODES;
    P.strongThreshold = 0.25;
    P.Label(A, C);
    result = P.CreateProlongation(A, C);
  }
};

TEST(MatrixDependentInterpolation, OneDimensionalPoissonAveragesTheTwoCoarseNeighbours)
{
  SparseMatrix<float> A;
  // On 5 points the geometric labelling keeps points 1, 3 and 5 as coarse numbers 1, 2 and 3.
  Poisson(Ints({5}), A);
  Level level(A, GEOMETRIC, MATRIX_DEPENDENT);
  EXPECT_EQ(level.result, 0);
  EXPECT_TRUE(level.P.prolongationBuilt);
  const SparseMatrix<float>& P = level.P.prolongationMatrix;
  // A coarse point copies its own coarse value with weight 1.
  EXPECT_EQ(Row(P, 1), (Entries{{1, 1.0f}}));
  EXPECT_EQ(Row(P, 3), (Entries{{2, 1.0f}}));
  EXPECT_EQ(Row(P, 5), (Entries{{3, 1.0f}}));
  // Row 2 takes coarse number 2 first: its column equals the row number.
  EXPECT_EQ(Row(P, 2), (Entries{{2, 0.5f}, {1, 0.5f}}));
  // Point 4 couples with -1 to points 3 and 5 (coarse 2 and 3), so each weight is 1 / (1 + 1) =
  // 0.5.
  EXPECT_EQ(Row(P, 4), (Entries{{2, 0.5f}, {3, 0.5f}}));
  // The widest column is the number of coarse points.
  EXPECT_EQ(P.maxColumn, 3);
}

TEST(MatrixDependentInterpolation, WeighsCoarseCouplingsByMagnitudeAndIgnoresFineOnes)
{
  struct Case
  {
    float toFirst, toSecond;
    float wFirst, wSecond;
  };
  // Weights are |a_qk| / sum |a_qk| over the coarse neighbours: 3 / 4 = 0.75 and 1 / 4 = 0.25; in
  // the second case 2 / 4 = 0.5 each, so the opposite signs do not cancel.
  const Case cases[] = {{-3.0f, -1.0f, 0.75f, 0.25f}, {2.0f, -2.0f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    // Point 2 couples to C points 1 and 3 and to F point 4 (-2).
    SparseMatrix<float> A(Ints({4}));
    for (int i = 1; i <= 4; ++i)
      A.Insert(i, i, 4.0f);
    A.Insert(2, 1, c.toFirst);
    A.Insert(2, 3, c.toSecond);
    A.Insert(2, 4, -2.0f);
    // Gives F point 4 a coarse neighbour (point 3); without one, point 4 could not be interpolated
    // and the run would end, as the next test shows.
    A.Insert(4, 3, -1.0f);
    Prolongation<float> P;
    P.interpolationType = MATRIX_DEPENDENT;
    List<int> C;
    Fill(C, {1, 3});
    EXPECT_EQ(P.CreateProlongation(A, C), 0);
    EXPECT_EQ(Row(P.prolongationMatrix, 2), (Entries{{2, c.wSecond}, {1, c.wFirst}}));
  }
}

TEST(MatrixDependentInterpolation, FinePointWhoseCoarseCouplingsSumBelowTheThresholdEndsTheProcess)
{
  // Without coupling, and with couplings that sum to 9.8e-17, just below
  // the 1e-16 the weights need.
  for (const float coupling : {0.0f, -4.9e-17f}) {
    // A 3 x 1 grid whose middle point is the only F point.
    SparseMatrix<float> A(Ints({3, 1}));
    for (int i = 1; i <= 3; ++i)
      A.Insert(i, i, 2.0f);
    A.Insert(2, 1, coupling);
    A.Insert(2, 3, coupling);
    Prolongation<float> P;
    P.interpolationType = MATRIX_DEPENDENT;
    List<int> C;
    Fill(C, {1, 3});
    // The lines go to standard output; the child sends them to the death test.
    EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        P.CreateProlongation(A, C);
      },
      testing::ExitedWithCode(1),
      "node 2: 2\n2 1 \nProlongation: Interpolation of node impossible!")
        << "coupling " << coupling;
  }
}

TEST(DLinearInterpolation, WeightsFollowTheNumberOfEvenCoordinates)
{
  SparseMatrix<float> A(Ints({5, 5, 5}));
  Level level(A, GEOMETRIC, D_LINEAR);
  EXPECT_EQ(level.result, 0);
  const SparseMatrix<float>& P = level.P.prolongationMatrix;
  // Maps 1-based (x, y, z) to the point number on the 5 x 5 x 5 grid.
  const auto at = [&](int x, int y, int z) { return x + 5 * ((y - 1) + 5 * (z - 1)); };
  // With all three coordinates even, the point lies inside a coarse cell and takes its 2^3 = 8
  // corners, each with weight 1/8.
  const Entries cube = Row(P, at(2, 2, 2));
  ASSERT_EQ(cube.size(), 8u);
  for (const auto& e : cube)
    EXPECT_EQ(e.second, 0.125f);
  // +1 side before -1 side, lower axes first: (3,3,3) is coarse number 14.
  EXPECT_EQ(cube.front().first, 14);
  // One even coordinate gives two neighbours, (1,3,3) and (3,3,3), whose coarse numbers on the 3 x
  // 3 x 3 grid are 1 + 3*(1 + 3*1) = 13 and 14.
  EXPECT_EQ(Row(P, at(2, 3, 3)), (Entries{{14, 0.5f}, {13, 0.5f}}));
  // All coordinates odd: the point is coarse point 14 itself.
  EXPECT_EQ(Row(P, at(3, 3, 3)), (Entries{{14, 1.0f}}));
}

TEST(DLinearInterpolation, AxisThatIsNotCoarsenedDoesNotSpread)
{
  SparseMatrix<float> A(Ints({5, 2}));
  Level level(A, GEOMETRIC, D_LINEAR);
  // Point (2, 2) lies between the coarse points (1, 2) and (3, 2), numbers 4
  // and 5 of the 3 x 2 coarse grid.
  EXPECT_EQ(Row(level.P.prolongationMatrix, 7), (Entries{{5, 0.5f}, {4, 0.5f}}));
}

TEST(DLinearInterpolation, LastPointOfAnEvenAxisIsInterpolatedFromItselfFault)
{
  SparseMatrix<float> A(Ints({4}));
  Level level(A, GEOMETRIC, D_LINEAR);
  const SparseMatrix<float>& P = level.P.prolongationMatrix;
  // On a 4-point axis, point 4 takes coarse number 3 with weight 1, while point 2 averages coarse
  // numbers 1 and 2.
  EXPECT_EQ(Row(P, 4), (Entries{{3, 1.0f}}));
  EXPECT_EQ(Row(P, 2), (Entries{{2, 0.5f}, {1, 0.5f}}));
}

TEST(DLinearInterpolation, AfterRugeStuebenLabellingIsRefusedFault)
{
  SparseMatrix<float> A;
  Poisson(Ints({7}), A);
  // Keeps the page pool open, so the captured text holds only the refusal line.
  PoolHolder pool;
  testing::internal::CaptureStdout();
  Level level(A, RUGE_STUEBEN, D_LINEAR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Prolongation: D-linear interpolation needs a geometric labelling!\n");
  // The refusal returns 1 and enters no entry in any of the 7 rows.
  EXPECT_EQ(level.result, 1);
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(RowLength(level.P.prolongationMatrix, i), 0);
}

TEST(Interpolation, ElementUnknownsEnterNothing)
{
  SparseMatrix<float> A(Ints({5}));
  Prolongation<float> P;
  P.interpolationType = D_LINEAR;
  P.typeOfUnknowns = ELEMENTS;
  List<int> C;
  // Element unknowns return 0 and leave every row empty, even with an empty C.
  EXPECT_EQ(P.CreateProlongation(A, C), 0);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(RowLength(P.prolongationMatrix, i), 0);
}

TEST(Interpolation, UnknownTypesAreReportedWithAnEmptyBuiltMatrix)
{
  struct Case
  {
    int interpolation;
    int unknowns;
    const char* message;
  };
  // Interpolation 5 is outside the known types; unknowns 4 is outside the known unknown types.
  // Each is reported with its own line.
  const Case cases[] = {{5, 0, "CreateProlongation: Unknown prolongation type!\n"},
                        {2, 4, "Prolongation: Unknown type of variables!\n"}};
  for (const Case& c : cases) {
    SparseMatrix<float> A(Ints({5}));
    Prolongation<float> P;
    P.labellingType = GEOMETRIC;
    P.interpolationType = static_cast<InterpolationTypes>(c.interpolation);
    P.typeOfUnknowns = static_cast<TypeOfUnknowns>(c.unknowns);
    List<int> C;
    PoolHolder pool;
    testing::internal::CaptureStdout();
    EXPECT_EQ(P.CreateProlongation(A, C), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    // Even when refused, the matrix counts as built: it has 5 fine rows and no columns.
    EXPECT_TRUE(P.prolongationBuilt);
    EXPECT_EQ(P.prolongationMatrix.rows.total, 5);
    EXPECT_EQ(P.prolongationMatrix.maxColumn, 0);
  }
}

} // namespace
