/*
 * Tests Smoother<float>. They cover the layered point order it builds for a grid, plain and
 * layered Gauss-Seidel sweeps, projected sweeps against an obstacle, zero-diagonal and
 * unsupported-type reporting, and the ILU step. Each test builds a small system with the fixtures,
 * sets smoothingType and calls Smoothen once. It then checks the return code, the 1-based entries
 * of x and, where something is printed, the captured stdout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SystemFixtures.h"
#include "multigrid/Smoother.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Builds a grid of the given dimensions and copies out the order that OrderLayered stores. The
// arrays are 1-based, so the copy skips data[0] and takes length entries from data + 1.
std::vector<int> OrderOf(std::initializer_list<int> dims)
{
  Smoother<float> smoother;
  MultiVector<float> x;
  x.Reset(Ints(dims));
  smoother.OrderLayered(x);
  EXPECT_TRUE(smoother.ordered);
  return std::vector<int>(smoother.order.data + 1, smoother.order.data + 1 + smoother.order.length);
}

TEST(Smoother, LayeredOrderRunsFromTheCentreOutwardLaterVisitsFirst)
{
  // On a 3 x 3 grid the centre point 5 comes first. On four points in a line the later middle
  // point 3 comes first, then 4, then 2, then 1.
  EXPECT_EQ(OrderOf({3, 3}), (std::vector<int>{5, 6, 8, 2, 4, 9, 3, 7, 1}));
  EXPECT_EQ(OrderOf({4}), (std::vector<int>{3, 4, 2, 1}));
  const std::vector<int> cube = OrderOf({3, 3, 3});
  ASSERT_EQ(cube.size(), 27u);
  EXPECT_EQ(cube.front(), 14);  // the centre
  std::vector<int> sorted(cube);
  std::sort(sorted.begin(), sorted.end());
  // After sorting, the entries must be exactly 1 to 27, so each point of the cube appears once.
  for (int i = 0; i < 27; ++i)
    EXPECT_EQ(sorted[i], i + 1);
}

TEST(Smoother, SweepsUseValuesUpdatedEarlierInTheSweepInTheirOrder)
{
  // tridiag(-1, 2, -1), b = (1, 1, 1), x = 0. Rows 1, 2, 3: x1 = 1/2,
  // x2 = (1 + 1/2)/2, x3 = (1 + 3/4)/2. The layered order on 3 points is
  // 2, 3, 1: x2 = 1/2, x3 = (1 + 1/2)/2, x1 = (1 + 1/2)/2.
  struct Case
  {
    SmoothingTypes type;
    float x1, x2, x3;
  };
  // Plain Gauss-Seidel visits rows 1, 2, 3. The layered sweep visits 2, 3, 1, so the same system
  // ends with different x, as traced above.
  for (const Case& c : {Case{SmoothingGaussSeidel, 0.5f, 0.75f, 0.875f},
                        Case{SmoothingLayeredGaussSeidel, 0.75f, 0.5f, 0.75f}}) {
    SparseMatrix<float> A = Tridiagonal(3, -1.0f, 2.0f, -1.0f);
    MultiVector<float> b = Flat({1, 1, 1});
    MultiVector<float> x = Flat({0, 0, 0});
    Smoother<float> smoother;
    smoother.smoothingType = c.type;
    EXPECT_EQ(smoother.Smoothen(A, b, x), 0);
    EXPECT_FLOAT_EQ(x.data[1], c.x1) << c.type;
    EXPECT_FLOAT_EQ(x.data[2], c.x2) << c.type;
    EXPECT_FLOAT_EQ(x.data[3], c.x3) << c.type;
  }
}

TEST(Smoother, ZeroDiagonalIsReportedWithItsRowAndLeavesThatValue)
{
  // Row 2 has no nonzero on its diagonal and then gets a stored zero there.
  SparseMatrix<float> A = FromDense(3, {2, 0, 0, /**/ 1, 0, 1, /**/ 0, 0, 2});
  A.Insert(2, 2, 0.0f);  // a stored zero on the diagonal
  for (SmoothingTypes type : {SmoothingGaussSeidel, SmoothingLayeredGaussSeidel}) {
    MultiVector<float> b = Flat({2, 5, 2});
    MultiVector<float> x = Flat({0, 7, 0});
    Smoother<float> smoother;
    smoother.smoothingType = type;
    CaptureStdout();
    // Smoothen still returns 0. It prints the offending row, keeps x2 = 7 and solves rows 1 and 3
    // as 2 / 2 = 1.
    EXPECT_EQ(smoother.Smoothen(A, b, x), 0);
    EXPECT_EQ(GetCapturedStdout(), "Gauss-Seidel-Error: Diagonal has zero element!\n2\n");
    EXPECT_FLOAT_EQ(x.data[2], 7.0f);
    EXPECT_FLOAT_EQ(x.data[1], 1.0f);
    EXPECT_FLOAT_EQ(x.data[3], 1.0f);
  }
}

// tridiag(-1, 2, -1) on 3 points, b = (1, 1, 1), x = 0.
class ThreePoints : public testing::Test
{
protected:
  SparseMatrix<float> A = Tridiagonal(3, -1.0f, 2.0f, -1.0f);
  MultiVector<float> b = Flat({1, 1, 1});
  MultiVector<float> x = Flat({0, 0, 0});
  Smoother<float> smoother;
};

TEST_F(ThreePoints, ProjectedSweepLiftsValuesBelowTheObstacle)
{
  smoother.smoothingType = SmoothingProjectedGaussSeidel;
  smoother.SetProjection(Flat({-5, 2, -5}));
  EXPECT_EQ(smoother.Smoothen(A, b, x), 0);
  EXPECT_FLOAT_EQ(x.data[1], 0.5f);
  EXPECT_FLOAT_EQ(x.data[2], 2.0f);  // (1 + 0.5) / 2 lies below psi = 2
  // Row 3 already uses the lifted x2: (1 + 2) / 2 = 1.5.
  EXPECT_FLOAT_EQ(x.data[3], 1.5f);
}

TEST_F(ThreePoints, ProjectedSweepWithoutAFullObstacleIsRefused)
{
  smoother.smoothingType = SmoothingProjectedGaussSeidel;
  // The obstacle has two entries for three points. Smoothen returns 1 before any sweep, so x3
  // stays 0.
  smoother.SetProjection(Flat({0, 0}));
  CaptureStdout();
  EXPECT_EQ(smoother.Smoothen(A, b, x), 1);
  EXPECT_EQ(GetCapturedStdout(), "Smoothen: Obstacle has fewer elements than the grid!\n");
  EXPECT_EQ(x.data[3], 0.0f);
}

TEST_F(ThreePoints, NoSmoothingAndUnknownTypesLeaveXAlone)
{
  struct Case
  {
    int type;
    const char* output;
  };
  // Type value 1 returns 1 silently, and 7 reaches the unknown-type message. The loop after checks
  // that x is still zero for both.
  for (const Case& c : {Case{1, ""}, Case{7, "Smoothen: Unknown smoother type!\n"}}) {
    smoother.smoothingType = static_cast<SmoothingTypes>(c.type);
    CaptureStdout();
    EXPECT_EQ(smoother.Smoothen(A, b, x), 1);
    EXPECT_EQ(GetCapturedStdout(), c.output);
  }
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(x.data[i], 0.0f);
}

TEST(Smoother, DiluStepSolvesATridiagonalSystemExactly)
{
  // DILU on a tridiagonal pattern is the exact LU factorisation.
  SparseMatrix<float> A = Tridiagonal(5, -1.0f, 4.0f, -2.0f);
  const MultiVector<float> solution = Flat({1, -2, 3, 0.5f, 2});
  // The right-hand side is built from a known solution, so one step from x = 0 must reproduce it
  // within 1e-5.
  MultiVector<float> b = A * solution;
  MultiVector<float> x = Flat({0, 0, 0, 0, 0});
  Smoother<float> smoother;
  smoother.smoothingType = SmoothingILU;
  EXPECT_EQ(smoother.Smoothen(A, b, x), 0);
  EXPECT_TRUE(smoother.iluBuilt);
  for (int i = 1; i <= 5; ++i)
    EXPECT_NEAR(x.data[i], solution.data[i], 1e-5f) << i;
  // Factors: unit diagonal first in L, the modified diagonal first in U.
  EXPECT_FLOAT_EQ(smoother.lowerFactor.rows.data[2].values[1], 1.0f);
  EXPECT_FLOAT_EQ(smoother.upperFactor.rows.data[1].values[1], 4.0f);
  // Second pivot of U: 4 - (-1)(-2) / 4 = 3.5.
  EXPECT_FLOAT_EQ(smoother.upperFactor.rows.data[2].values[1], 4.0f - 2.0f / 4.0f);
  // Sub-diagonal of L: a21 / u11 = -1 / 4.
  EXPECT_FLOAT_EQ(smoother.lowerFactor.rows.data[2].values[2], -1.0f / 4.0f);
}

TEST(Smoother, DiluStepDoesNotChangeWhenTheMatrixIsScaled)
{
  SparseMatrix<float> A = RandomTwentySevenPoint(3, 3, 3, 7);
  SparseMatrix<float> scaled = A;
  for (int i = 1; i <= scaled.rows.total; ++i)
    for (int k = 1; k <= scaled.rows.data[i].length; ++k)
      scaled.rows.data[i].values[k] *= 8.0f;  // a power of two: exact
  const MultiVector<float> b = RandomVector(27, 3, -1.0f, 1.0f);
  MultiVector<float> scaledB = 8.0f * b;
  MultiVector<float> rhs = b;
  MultiVector<float> x = Constant(27, 0.0f);
  MultiVector<float> y = Constant(27, 0.0f);
  Smoother<float> plain, times8;
  plain.smoothingType = times8.smoothingType = SmoothingILU;
  plain.Smoothen(A, rhs, x);
  times8.Smoothen(scaled, scaledB, y);
  // Scaling A and b by 8 must give a bitwise equal x. FirstDifferingBits returns 0 only when every
  // element agrees.
  EXPECT_EQ(FirstDifferingBits(x, y), 0);
  // One step is a good preconditioner here: the error drops.
  BaseSolver<float> norms;
  // The error after one step must be below half the error of the zero start vector. BaseSolver is
  // used here only for ErrorNorm.
  EXPECT_LT(norms.ErrorNorm(A, rhs, x), 0.5f * norms.ErrorNorm(A, rhs, Constant(27, 0.0f)));
}

}  // namespace
