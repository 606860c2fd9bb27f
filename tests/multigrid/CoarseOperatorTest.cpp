/*
 * Tests Prolongation's coarse-level operators on small full-stencil grids. Each test labels coarse
 * points into C with Label, usually builds the prolongation with CreateProlongation, and then
 * forms the coarse operator in one of three ways: from the prolongation alone, from the
 * prolongation together with a restriction built by CreateRestriction, or directly from A and C
 * with RestrictMatrixMatrixDependent. The results are checked against one-dimensional Poisson
 * values and against each other in three dimensions. Grid shape, restriction contents and the
 * return codes and messages of refused cases are also checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MultigridFixtures.h"
#include "multigrid/Prolongation.h"

namespace {

// 1-D Poisson on 5 points, coarse points 1, 3, 5: the Galerkin operator is
// tridiagonal with diagonal (1.5, 1, 1.5) and -0.5 off it; of Poisson scaled
// by `scale`, the same scaled, within `tolerance` times the scale.
void ExpectOneDimensionalGalerkin(const SparseMatrix<float>& coarse, float scale = 1.0f,
                                  float tolerance = 0.0f)
{
  ASSERT_EQ(coarse.rows.total, 3);
  // With interpolation weights 1/2, column 1 of A P is 2 − 0.5 = 1.5 at point 1 and −1 + 2·0.5 = 0
  // at point 2, so the corner diagonal is 1.5; the interior point sees both neighbours and gets 1.
  const float diagonal[] = {1.5f, 1.0f, 1.5f};
  for (int i = 1; i <= 3; ++i) {
    // Each coarse row is expected to store its diagonal as its first entry.
    EXPECT_EQ(EntryColumn(coarse, i, 1), i) << "diagonal first in row " << i;
    for (int j = 1; j <= 3; ++j) {
      const float expected = i == j ? diagonal[i - 1] : (std::abs(i - j) == 1 ? -0.5f : 0.0f);
      // The tolerance is scaled with the matrix, so tiny scales are still checked against their
      // own size.
      EXPECT_NEAR(Entry(coarse, i, j), expected * scale, tolerance * scale)
          << "(" << i << ", " << j << "), scale " << scale;
    }
  }
}

// Builds a full-stencil matrix on the given grid and labels its coarse points into C with a
// strong-coupling threshold of 0.25. The prolongation is left for each test to create, because
// some tests set restriction options between labelling and building.
struct Level
{
  SparseMatrix<float> A;
  Prolongation<float> P;
  List<int> C;

  Level(const Array<int>& sizes, LabellingTypes labelling, InterpolationTypes interpolation)
  {
    FullStencil(sizes, A);
    P.labellingType = labelling;
    P.interpolationType = interpolation;
    P.typeOfUnknowns = NODES;
    P.strongThreshold = 0.25;
    P.Label(A, C);
  }
};

TEST(GalerkinOperator, OneDimensionalPoissonGivesTheHalvedStencilFault)
{
  Level level(Ints({5}), GEOMETRIC, MATRIX_DEPENDENT);
  ASSERT_EQ(level.P.CreateProlongation(level.A, level.C), 0);
  SparseMatrix<float> coarse;
  EXPECT_EQ(level.P.RestrictMatrixFromProlongation(level.A, coarse), 0);
  ExpectOneDimensionalGalerkin(coarse);
}

TEST(GalerkinOperator, MatrixDependentOperatorWithoutProlongationIsTheSame)
{
  Level level(Ints({5}), GEOMETRIC, MATRIX_DEPENDENT);
  SparseMatrix<float> coarse;
  // No prolongation is built here: the operator comes from A and C alone, yet it keeps a
  // one-dimensional grid shape.
  EXPECT_EQ(level.P.RestrictMatrixMatrixDependent(level.A, level.C, coarse), 0);
  ExpectOneDimensionalGalerkin(coarse);
  EXPECT_EQ(coarse.rows.nDims, 1);
}

TEST(GalerkinOperator, TinyCouplingsAboveTheInterpolationThresholdGiveTheScaledStencil)
{
  // The F points 2 and 4 couple to their coarse neighbours with sums 2e-8
  // and 1.02e-16: small, but above the 1e-16 below which the interpolation
  // gives up, so both weights are 1/2 and the centre of the coarse operator
  // is 1e-8 and 5.1e-17.
  for (const float scale : {1e-8f, 5.1e-17f}) {
    SparseMatrix<float> A = Tridiagonal(5, -scale, 2.0f * scale, -scale);
    Prolongation<float> P;
    P.labellingType = GEOMETRIC;
    P.interpolationType = MATRIX_DEPENDENT;
    P.typeOfUnknowns = NODES;
    List<int> C;
    P.Label(A, C);
    ASSERT_EQ(P.CreateProlongation(A, C), 0) << "scale " << scale;
    SparseMatrix<float> coarse;
    P.RestrictMatrixFromProlongation(A, coarse);
    ExpectOneDimensionalGalerkin(coarse, scale, 1e-6f);
  }
}

TEST(GalerkinOperator, ThreeDimensionalOperatorsAgreeWithAndWithoutProlongation)
{
  Level level(Ints({5, 5, 5}), GEOMETRIC, MATRIX_DEPENDENT);
  level.P.CreateProlongation(level.A, level.C);
  SparseMatrix<float> explicitP, implicitP;
  level.P.RestrictMatrixFromProlongation(level.A, explicitP);
  level.P.RestrictMatrixMatrixDependent(level.A, level.C, implicitP);
  // Three kept points on each axis of five give 3 × 3 × 3 = 27 coarse rows.
  ASSERT_EQ(explicitP.rows.total, 27);
  ASSERT_EQ(implicitP.rows.total, 27);
  for (int i = 1; i <= 27; ++i)
    for (int j = 1; j <= 27; ++j)
      EXPECT_NEAR(Entry(explicitP, i, j), Entry(implicitP, i, j), 1e-6) << i << ", " << j;
  // Symmetric, with rows that sum to what the boundary takes away.
  EXPECT_FLOAT_EQ(Entry(explicitP, 2, 5), Entry(explicitP, 5, 2));
  // Coarse point 14 is the centre of the 3 × 3 × 3 coarse grid.
  EXPECT_GT(Entry(explicitP, 14, 14), 0.0f);
}

TEST(CoarseGrid, FollowsTheKeptCoordinatesOfEachLabelling)
{
  struct Case
  {
    std::vector<int> fine;
    LabellingTypes labelling;
    std::vector<int> coarse;
  };
  // Geometric labelling keeps the odd points of an axis and its last point, so 5, 3 and 1 become
  // 3, 2 and 1; semi-coarsening here shrinks only the first axis, from 9 to 5.
  const Case cases[] = {
    {{5, 3, 1}, GEOMETRIC, {3, 2, 1}},
    {{9, 5, 5}, SEMI_COARSENING, {5, 5, 5}},
    // An even axis keeps 1, 3, 4: three coarse points, one per coarse number.
    {{4, 5}, GEOMETRIC, {3, 3}},
  };
  for (const Case& c : cases) {
    Array<int> sizes(static_cast<int>(c.fine.size()));
    for (int k = 1; k <= sizes.length; ++k)
      sizes[k] = c.fine[k - 1];
    Level level(sizes, c.labelling, D_LINEAR);
    level.P.CreateProlongation(level.A, level.C);
    SparseMatrix<float> coarse;
    level.P.RestrictMatrixFromProlongation(level.A, coarse);
    std::vector<int> dims;
    for (int k = 1; k <= coarse.rows.nDims; ++k)
      dims.push_back(coarse.rows.dims[k]);
    EXPECT_EQ(dims, c.coarse);
    // The row count must equal the number of coarse points.
    EXPECT_EQ(coarse.rows.total, level.C.count);
  }
}

TEST(CoarseGrid, EvenAxisGivesACoarseRowForEveryCoarseNumberFault)
{
  // 6 points keep 1, 3, 5, 6: the Galerkin operator needs four rows.
  Level level(Ints({6}), GEOMETRIC, MATRIX_DEPENDENT);
  level.P.CreateProlongation(level.A, level.C);
  SparseMatrix<float> coarse;
  level.P.RestrictMatrixFromProlongation(level.A, coarse);
  ASSERT_EQ(coarse.rows.total, 4);
  // Each of the four rows, the one for the last point 6 included, must carry a positive diagonal.
  for (int i = 1; i <= 4; ++i)
    EXPECT_GT(Entry(coarse, i, i), 0.0f) << "row " << i;
}

TEST(CoarseGrid, RugeStuebenLevelIsOneDimensional)
{
  Level level(Ints({5, 5}), RUGE_STUEBEN, MATRIX_DEPENDENT);
  level.P.CreateProlongation(level.A, level.C);
  SparseMatrix<float> coarse;
  level.P.RestrictMatrixFromProlongation(level.A, coarse);
  // The coarse level is expected as a flat list with one row per coarse point, not as a grid.
  EXPECT_EQ(coarse.rows.nDims, 1);
  EXPECT_EQ(coarse.rows.total, level.C.count);
}

TEST(Restriction, InjectionTakesTheRowsOfAPAtTheCoarsePoints)
{
  Level level(Ints({5}), GEOMETRIC, MATRIX_DEPENDENT);
  level.P.restrictionDiffers = true;
  level.P.restrictionType = INJECTION;
  level.P.CreateProlongation(level.A, level.C);
  EXPECT_EQ(level.P.CreateRestriction(level.A, level.C), 0);
  EXPECT_TRUE(level.P.restrictionBuilt);
  const SparseMatrix<float>& R = level.P.restrictionMatrix;
  // R keeps fine-point rows: row 3, the second coarse point, holds a single 1 in coarse column 2,
  // and the row of F point 2 is empty. The coarse operator is therefore A P read at the coarse
  // points.
  EXPECT_EQ(Row(R, 3), (std::vector<std::pair<int, float>>{{2, 1.0f}}));
  EXPECT_EQ(RowLength(R, 2), 0);
  SparseMatrix<float> coarse;
  level.P.RestrictMatrixFromProlongationAndRestriction(level.A, coarse);
  // Row 2 of A P at point 3: -0.5, 1, -0.5.
  EXPECT_EQ(Entry(coarse, 2, 1), -0.5f);
  EXPECT_EQ(Entry(coarse, 2, 2), 1.0f);
  EXPECT_EQ(Entry(coarse, 2, 3), -0.5f);
  // Row 1 of A P at point 1: 2 - 0.5 and -0.5.
  EXPECT_EQ(Entry(coarse, 1, 1), 1.5f);
}

TEST(Restriction, CopyOfProlongationGivesTheGalerkinOperator)
{
  Level level(Ints({5}), GEOMETRIC, MATRIX_DEPENDENT);
  level.P.restrictionDiffers = true;
  level.P.restrictionType = COPY_OF_PROLONGATION;
  level.P.CreateProlongation(level.A, level.C);
  PoolHolder pool;
  testing::internal::CaptureStdout();
  EXPECT_EQ(level.P.CreateRestriction(level.A, level.C), 0);
  // Copying the prolongation prints nothing, and R then equals P row by row, so the result must
  // match the Galerkin values.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(Row(level.P.restrictionMatrix, i), Row(level.P.prolongationMatrix, i));
  SparseMatrix<float> coarse;
  level.P.RestrictMatrixFromProlongationAndRestriction(level.A, coarse);
  ExpectOneDimensionalGalerkin(coarse);
}

TEST(Restriction, SameTypeAsInterpolationBuildsNothing)
{
  Level level(Ints({5}), GEOMETRIC, MATRIX_DEPENDENT);
  EXPECT_EQ(level.P.CreateRestriction(level.A, level.C), 0);
  // Without restrictionDiffers set, CreateRestriction returns 0 and builds no separate operator.
  EXPECT_FALSE(level.P.restrictionBuilt);
}

TEST(Restriction, UnknownTypeIsReportedAndGivesAnOperatorWithoutEntries)
{
  Level level(Ints({5}), GEOMETRIC, MATRIX_DEPENDENT);
  level.P.restrictionDiffers = true;
  // The cast value is not one that CreateRestriction handles, so it is reported as unknown.
  level.P.restrictionType = static_cast<RestrictionTypes>(2);
  level.P.CreateProlongation(level.A, level.C);
  PoolHolder pool;
  testing::internal::CaptureStdout();
  EXPECT_EQ(level.P.CreateRestriction(level.A, level.C), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CreateRestriction: Unknown restriction type!\n");
  // The restriction is marked built even though it failed, and it holds no entries, so each of the
  // three coarse rows is expected empty.
  EXPECT_TRUE(level.P.restrictionBuilt);
  SparseMatrix<float> coarse;
  level.P.RestrictMatrixFromProlongationAndRestriction(level.A, coarse);
  ASSERT_EQ(coarse.rows.total, 3);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(RowLength(coarse, i), 0);
}

TEST(MatrixDependentOperator, CancellingCoarseCouplingsAreRefusedWithoutInfinityFault)
{
  SparseMatrix<float> A;
  List<int> C;
  CancellingCouplings(A, C);
  Prolongation<float> P;
  P.interpolationType = MATRIX_DEPENDENT;
  SparseMatrix<float> coarse;
  testing::internal::CaptureStdout();
  // A return of 1 and the message mark the refusal, and whatever rows the coarse matrix holds must
  // contain only finite values.
  EXPECT_EQ(P.RestrictMatrixMatrixDependent(A, C, coarse), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Prolongation: Interpolation of node impossible!\n");
  for (int i = 1; i <= coarse.rows.total; ++i)
    for (int k = 1; k <= RowLength(coarse, i); ++k)
      EXPECT_TRUE(std::isfinite(EntryValue(coarse, i, k)));
}

} // namespace
