/*
 * Checks BaseSolver's residual and norm methods on a four-point tridiagonal system whose x solves
 * A x = b exactly, so each test shifts b by a known amount to get a known residual. CalcResidual
 * writes b − A x into a vector shaped like b, and ErrorNorm returns that residual's Euclidean
 * length. ProjectedErrorNorm weighs each point against the obstacle stored by SetProjection, which
 * must come first. Both norms can also hand back a rounding floor through an extra argument.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "SystemFixtures.h"
#include "multigrid/BaseSolver.h"

namespace {

// A = tridiag(-1, 2, -1) on 4 points and x = (1, 2, 3, 4): A x = (0, 0, 0, 5).
class TridiagonalSystem : public testing::Test
{
protected:
  SparseMatrix<float> A = Tridiagonal(4, -1.0f, 2.0f, -1.0f);
  MultiVector<float> x = Flat({1, 2, 3, 4});
  MultiVector<float> b = Flat({0, 0, 0, 5});
  BaseSolver<float> solver;
};

TEST_F(TridiagonalSystem, ExactSolutionHasErrorZero)
{
  EXPECT_EQ(solver.ErrorNorm(A, b, x), 0.0f);
  solver.SetProjection(Flat({0, 0, 0, 0}));
  EXPECT_EQ(solver.ProjectedErrorNorm(A, b, x), 0.0f);
}

TEST_F(TridiagonalSystem, ErrorNormIsTheLengthOfTheResidual)
{
  const MultiVector<float> shifted = Flat({3, 4, 0, 0});  // residual of b: (3, 4, 0, 0)
  MultiVector<float> r;
  solver.CalcResidual(A, b + shifted, x, r);
  EXPECT_EQ(r.total, 4);
  // Indices are one-based, so data[1] is the first component, 3.
  EXPECT_FLOAT_EQ(r.data[1], 3.0f);
  EXPECT_FLOAT_EQ(solver.ErrorNorm(A, b + shifted, x), 5.0f);
}

TEST_F(TridiagonalSystem, ResidualTakesTheShapeOfTheRightHandSideAndMayOverwriteIt)
{
  MultiVector<float> r;
  // The {2, 7} shape given to r beforehand is replaced: the residual takes the 2 by 2 shape of
  // grid, as the checks below expect.
  r.Reset(Ints({2, 7}));
  MultiVector<float> grid;
  grid.Reset(Ints({2, 2}));
  // grid holds b + 1 element for element, so the residual is (1, 1, 1, 1).
  for (int i = 1; i <= 4; ++i)
    grid.data[i] = b.data[i] + 1.0f;
  solver.CalcResidual(A, grid, x, r);
  EXPECT_EQ(r.nDims, 2);
  EXPECT_EQ(r.total, 4);
  EXPECT_EQ(r.dims[2], 2);
  for (int i = 1; i <= 4; ++i)
    EXPECT_FLOAT_EQ(r.data[i], 1.0f);
  solver.CalcResidual(A, grid, x, grid);  // the residual replaces the right-hand side
  EXPECT_FLOAT_EQ(grid.data[4], 1.0f);
}

TEST_F(TridiagonalSystem, ProjectedNormCountsPointsByTheirPlaceToTheObstacle)
{
  // Residual (1, 1, 1, 1); x = (1, 2, 3, 4).
  const MultiVector<float> rhs = b + Flat({1, 1, 1, 1});
  struct Case
  {
    float psi1;
    float expectedSquares;
  };
  // On the obstacle: not counted; 0.5 below x... above it: plain residual;
  // x below psi by 0.5: counts 0.5.
  const Case cases[] = {{1.0f, 3.0f}, {0.0f, 4.0f}, {1.5f, 3.25f}};
  for (const Case& c : cases) {
    solver.SetProjection(Flat({c.psi1, -10, -10, -10}));
    EXPECT_FLOAT_EQ(solver.ProjectedErrorNorm(A, rhs, x), std::sqrt(c.expectedSquares)) << c.psi1;
  }
}

TEST_F(TridiagonalSystem, SetProjectionCopiesTheObstacle)
{
  MultiVector<float> psi = Flat({1, 2, 3, 4});
  solver.SetProjection(psi);
  psi.data[2] = 100.0f;
  EXPECT_TRUE(solver.hasProjection);
  EXPECT_FLOAT_EQ(solver.projection.data[2], 2.0f);
  EXPECT_EQ(solver.projection.total, 4);
}

TEST_F(TridiagonalSystem, RoundingFloorIsEpsilonTimesTheNormOfTheMagnitudesTimesTheRootOfTheRowLength)
{
  // |b| + |A| |x| = (0 + 2 + 2, 0 + 1 + 4 + 3, 0 + 2 + 6 + 4, 5 + 3 + 8);
  // the longest row holds 3 entries.
  float roundingFloor = -1.0f;
  const float e = solver.ErrorNorm(A, b, x, roundingFloor);
  EXPECT_EQ(e, 0.0f);
  // sqrt(16 + 64 + 144 + 256) = sqrt(480), about 21.9; times sqrt(3) for the three entries of the
  // longest row, the floor is FLT_EPSILON times about 37.9.
  const float magnitudes = std::sqrt(4.0f * 4 + 8.0f * 8 + 12.0f * 12 + 16.0f * 16);
  EXPECT_FLOAT_EQ(roundingFloor, FLT_EPSILON * std::sqrt(3.0f) * magnitudes);
  float projectedFloor = -1.0f;
  solver.SetProjection(Flat({0, 0, 0, 0}));
  solver.ProjectedErrorNorm(A, b, x, projectedFloor);
  // For this system, the projected norm is expected to report the same floor as ErrorNorm.
  EXPECT_FLOAT_EQ(projectedFloor, roundingFloor);
}

// Fault mended: without an obstacle the projected norm read through a null
// pointer (status 139); a short one was read past its end.
TEST_F(TridiagonalSystem, ProjectedNormWithoutAnObstacleForEveryPointIsRefusedFault)
{
  struct Case
  {
    const char* name;
    int obstacleSize;  // -1: no obstacle given
    bool withFloor;
  };
  const Case cases[] = {{"no obstacle", -1, false},
                        {"no obstacle, with the rounding floor", -1, true},
                        {"obstacle of 2 for 4 points", 2, false},
                        {"obstacle of 2 for 4 points, with the rounding floor", 2, true}};
  for (const Case& c : cases) {
    // Each case uses a new solver, so no obstacle set in an earlier case carries over.
    BaseSolver<float> fresh;
    if (c.obstacleSize >= 0)
      fresh.SetProjection(Constant(c.obstacleSize, 0.0f));
    float roundingFloor = -1.0f;
    // Stdout is captured so the refusal message can be compared exactly; each case expects NaN as
    // the norm and, where a floor is asked for, a floor of 0.
    testing::internal::CaptureStdout();
    const float e = c.withFloor ? fresh.ProjectedErrorNorm(A, b, x, roundingFloor)
                                : fresh.ProjectedErrorNorm(A, b, x);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ProjectedErrorNorm: Obstacle has fewer elements than the grid!\n")
        << c.name;
    EXPECT_TRUE(std::isnan(e)) << c.name;
    if (c.withFloor) {
      EXPECT_EQ(roundingFloor, 0.0f) << c.name;
    }
  }
}

TEST(BaseSolver, NormsOfANotANumberResidualAreNotANumber)
{
  BaseSolver<float> solver;
  SparseMatrix<float> A = Tridiagonal(3, -1.0f, 2.0f, -1.0f);
  MultiVector<float> x = Flat({1, NAN, 1});
  float roundingFloor = -1.0f;
  // The NaN in x reaches the residual, so the norm itself is NaN.
  EXPECT_TRUE(std::isnan(solver.ErrorNorm(A, Flat({0, 0, 0}), x, roundingFloor)));
  EXPECT_EQ(roundingFloor, 0.0f);  // no floor where the magnitudes are not finite
}

}  // namespace
