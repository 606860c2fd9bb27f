/*
 * Runs the direct solver's loops, Gauss-Seidel (type 0), BiCGstab (type 1), ILU (type 3) and
 * projected Gauss-Seidel, and judges each by its return code (0 converged, 1 failed or refused),
 * by the final iterate and by the exact text it prints. The ThreeByThree fixture builds a fresh
 * small nonsymmetric system for each test and sends every solve through Run, which sets the type,
 * captures standard output and returns the code. The free tests build tridiagonal, obstacle and
 * 27-point systems to probe the step limit, a BiCGstab breakdown, a not-a-number error, the
 * obstacle problem and stopping at the rounding level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SystemFixtures.h"
#include "multigrid/DirectSolver.h"
#include "multigrid/Smoother.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A nonsymmetric, diagonally dominant 3 x 3 system with solution (1, -2, 3).
class ThreeByThree : public testing::Test
{
protected:
  // Dense rows in row order; each diagonal exceeds the magnitudes of the other entries in its row
  // (4 > 2, 5 > 3, 3 > 2), the strict diagonal dominance under which Gauss-Seidel converges.
  SparseMatrix<float> A = FromDense(3, {4, -1, 1, /**/ 2, 5, -1, /**/ -1, 1, 3});
  MultiVector<float> solution = Flat({1, -2, 3});
  // Deriving b from the known solution lets each element of x be checked directly; members
  // initialise in declaration order, so b must stay declared after A and solution.
  MultiVector<float> b = A * solution;
  // A zero start; tests that need another start reassign x before calling Run.
  MultiVector<float> x = Flat({0, 0, 0});
  DirectSolver<float> solver;

  void SetUp() override
  {
    // Defaults for every test; tests that vary the tolerance or the step limit overwrite them
    // after SetUp.
    solver.tolerance = 1e-6;
    solver.maxSteps = 100;
  }

  // The type is an int so values outside the enumeration, such as 2, can be tried; output is
  // always captured and is copied out only when a string is given.
  int Run(int type, std::string* output = nullptr)
  {
    solver.solverType = static_cast<SolverTypes>(type);
    CaptureStdout();
    const int result = solver.Solve(A, b, x);
    const std::string text = GetCapturedStdout();
    if (output != nullptr)
      *output = text;
    return result;
  }
};

TEST_F(ThreeByThree, EverySolverTypeFindsTheSolution)
{
  struct Case
  {
    int type;
    double tolerance;
    const char* lastLinePrefix;
  };
  // ILU compares with an absolute bound.
  for (const Case& c : {Case{0, 1e-6, "GaussSeidel steps: "}, Case{1, 1e-6, "BiCGstab steps: "},
                        Case{3, 1e-5, ""}}) {
    // Without the reset each case would start from the previous case's solution and could stop
    // after zero steps.
    x = Flat({0, 0, 0});
    solver.tolerance = c.tolerance;
    std::string output;
    EXPECT_EQ(Run(c.type, &output), 0) << c.type;
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(x.data[i], solution.data[i], 1e-4f) << "type " << c.type << " element " << i;
    // An empty prefix marks the ILU case, which must print nothing at all.
    if (*c.lastLinePrefix != '\0')
      EXPECT_NE(output.find(c.lastLinePrefix), std::string::npos) << output;
    else
      EXPECT_EQ(output, "");
  }
}

TEST_F(ThreeByThree, SolverTypeTwoIsUnknown)
{
  std::string output;
  EXPECT_EQ(Run(2, &output), 1);
  EXPECT_EQ(output, "DirectSolver::Solve: Unknown solver type!\n");
  // The unknown type leaves x as it was, checked through its first element.
  EXPECT_EQ(x.data[1], 0.0f);
}

TEST_F(ThreeByThree, ExactStartRunsNoStep)
{
  x = solution;
  std::string output;
  EXPECT_EQ(Run(1, &output), 0);
  // With x exact both the start error and the current error are zero, so the relative error is 0 /
  // 0 and prints as nan, yet BiCGstab still returns 0.
  EXPECT_EQ(output.rfind("BiCGstab: error = 0, rel.: ", 0), 0u) << output;  // 0 / 0
  EXPECT_NE(output.find("nan\nBiCGstab steps: 0\n"), std::string::npos) << output;
  EXPECT_EQ(Run(0, &output), 0);
  EXPECT_EQ(output, "GaussSeidel steps: 0\n");
  EXPECT_EQ(Run(3, &output), 0);
  EXPECT_EQ(output, "");
}

TEST_F(ThreeByThree, AStepLimitOfOneRunsNoStepAndReportsTheLimit)
{
  // A limit of 1 makes every loop return 1 and the ILU path leaves x at zero; the printed count is
  // the limit, not a number of updates.
  solver.maxSteps = 1;
  std::string output;
  EXPECT_EQ(Run(1, &output), 1);
  EXPECT_NE(output.find("BiCGstab steps: 1\n"), std::string::npos);
  EXPECT_EQ(Run(0, &output), 1);
  EXPECT_EQ(output, "GaussSeidel steps: 1\n");
  EXPECT_EQ(Run(3, &output), 1);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(x.data[i], 0.0f);
}

TEST_F(ThreeByThree, ToleranceOfOneStopsTheRelativeLoopsButNotIlu)
{
  // Before any step the relative error is exactly 1, and both relative loops are expected to stop
  // at step 0, so reaching the tolerance with equality counts as converged.
  solver.tolerance = 1.0;
  std::string output;
  EXPECT_EQ(Run(1, &output), 0);
  EXPECT_NE(output.find("rel.: 1\nBiCGstab steps: 0\n"), std::string::npos) << output;
  EXPECT_EQ(Run(0, &output), 0);
  EXPECT_EQ(output, "GaussSeidel steps: 0\n");
  EXPECT_EQ(Run(3, &output), 0);  // |b| is about 9: ILU still iterates to an error below 1
  EXPECT_LT(solver.ErrorNorm(A, b, x), 1.0f);
}

TEST(DirectSolver, SlowConvergenceEndsAtTheLimitWithOneStepFewerRun)
{
  // Plain steps converge slowly on 200 points, so 50 steps cannot reach 1e-9 and both loops must
  // end at the limit with code 1.
  SparseMatrix<float> A = Tridiagonal(200, -1.0f, 2.0f, -1.0f);
  MultiVector<float> b = Constant(200, 1.0f);
  DirectSolver<float> solver;
  solver.tolerance = 1e-9;
  solver.maxSteps = 50;
  for (SolverTypes type : {SolverBiCGstab, SolverGaussSeidel}) {
    MultiVector<float> x = Constant(200, 0.0f);
    solver.solverType = type;
    CaptureStdout();
    EXPECT_EQ(solver.Solve(A, b, x), 1);
    const std::string output = GetCapturedStdout();
    EXPECT_NE(output.find(type == SolverBiCGstab ? "BiCGstab steps: 50\n" : "GaussSeidel steps: 50\n"),
              std::string::npos)
        << output;
  }
}

TEST(DirectSolver, BiCGstabBreakdownKeepsTheLastFiniteIterateAndFailsMended)
{
  // diag(1, -1, 2), b = (1, 1, 0), x0 = 0: r^ . v = 1 - 1 = 0 in the first step.
  SparseMatrix<float> A = FromDense(3, {1, 0, 0, /**/ 0, -1, 0, /**/ 0, 0, 2});
  MultiVector<float> b = Flat({1, 1, 0});
  MultiVector<float> x = Flat({0, 0, 0});
  DirectSolver<float> solver;
  solver.tolerance = 1e-6;
  solver.maxSteps = 100;
  CaptureStdout();
  // Called directly rather than through Solve; 1.41421 is the norm of b = (1, 1, 0), since x never
  // leaves zero.
  EXPECT_EQ(solver.SolveBiCGstab(A, b, x), 1);
  EXPECT_EQ(GetCapturedStdout(),
            "BiCGstab: breakdown in step 1\nBiCGstab: error = 1.41421, rel.: 1\nBiCGstab steps: 1\n");
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(x.data[i], 0.0f);
}

TEST(DirectSolver, NotANumberErrorStopsEveryLoopAsAFailureMended)
{
  SparseMatrix<float> A = Tridiagonal(3, -1.0f, 2.0f, -1.0f);
  DirectSolver<float> solver;
  solver.tolerance = 1e-6;
  solver.maxSteps = 100;
  // A full-size obstacle, so the projected call is not refused before it meets the not-a-number
  // error.
  solver.SetProjection(Flat({-1, -1, -1}));
  for (int type : {0, 1, 3, -1}) {
    // The NaN in b makes every error norm NaN, and each loop must return 1 rather than report
    // convergence.
    MultiVector<float> b = Flat({1, NAN, 1});
    MultiVector<float> x = Flat({0, 0, 0});
    solver.solverType = static_cast<SolverTypes>(type);
    CaptureStdout();
    // The type -1 is only a marker in this test for calling SolveProjectedGaussSeidel directly.
    const int result = type < 0 ? solver.SolveProjectedGaussSeidel(A, b, x) : solver.Solve(A, b, x);
    GetCapturedStdout();
    EXPECT_EQ(result, 1) << type;
  }
}

TEST(DirectSolver, ProjectedGaussSeidelSolvesTheObstacleProblem)
{
  // tridiag(-1, 2, -1), b = 0, obstacle 1 at the middle point: the tent
  // (1/3, 2/3, 1, 2/3, 1/3), in contact at the middle only.
  SparseMatrix<float> A = Tridiagonal(5, -1.0f, 2.0f, -1.0f);
  MultiVector<float> b = Constant(5, 0.0f);
  MultiVector<float> x = Constant(5, 0.0f);
  DirectSolver<float> solver;
  solver.tolerance = 1e-6;
  solver.maxSteps = 1000;
  // The obstacle of -1 lies below the free solution, so it binds only at the middle point.
  solver.SetProjection(Flat({-1, -1, 1, -1, -1}));
  EXPECT_EQ(solver.SolveProjectedGaussSeidel(A, b, x), 0);
  const float tent[] = {1.0f / 3, 2.0f / 3, 1.0f, 2.0f / 3, 1.0f / 3};
  for (int i = 1; i <= 5; ++i)
    EXPECT_NEAR(x.data[i], tent[i - 1], 1e-5f) << i;
  EXPECT_LE(solver.ProjectedErrorNorm(A, b, x), 1e-6f);
}

TEST(DirectSolver, ProjectedGaussSeidelRunsAtLeastFiveSweeps)
{
  SparseMatrix<float> A = Tridiagonal(40, -1.0f, 2.0f, -1.0f);
  DirectSolver<float> solver;
  solver.tolerance = 1e-12;
  // An obstacle of -100 is never touched, so the projected sweeps act as plain Gauss-Seidel.
  solver.SetProjection(Constant(40, -100.0f));
  struct Case
  {
    int maxSteps, result;
  };
  // A limit of 3 still runs five sweeps (count 5, not the limit); a limit
  // of 5 that the error never meets returns 1.
  for (const Case& c : {Case{3, 0}, Case{5, 1}}) {
    MultiVector<float> b = Constant(40, 1.0f);
    MultiVector<float> x = Constant(40, 0.0f);
    // Reference start that five smoother sweeps carry forward, to be compared with the solver's
    // result.
    MultiVector<float> fiveSweeps = x;
    solver.maxSteps = c.maxSteps;
    EXPECT_EQ(solver.SolveProjectedGaussSeidel(A, b, x), c.result) << c.maxSteps;
    Smoother<float> sweeps;
    sweeps.smoothingType = SmoothingProjectedGaussSeidel;
    sweeps.SetProjection(solver.projection);
    for (int k = 0; k < 5; ++k)
      sweeps.Smoothen(A, b, fiveSweeps);
    EXPECT_EQ(FirstDifferingBits(x, fiveSweeps), 0);
  }
}

TEST(DirectSolver, ProjectedGaussSeidelWithoutAFullObstacleIsRefused)
{
  SparseMatrix<float> A = Tridiagonal(3, -1.0f, 2.0f, -1.0f);
  MultiVector<float> b = Constant(3, 1.0f);
  MultiVector<float> x = Constant(3, 0.0f);
  DirectSolver<float> solver;
  solver.tolerance = 1e-6;
  solver.maxSteps = 10;
  CaptureStdout();
  EXPECT_EQ(solver.SolveProjectedGaussSeidel(A, b, x), 1);
  // No obstacle was set, so the solver refuses with this message and code 1.
  EXPECT_EQ(GetCapturedStdout(), "SolveProjectedGaussSeidel: Obstacle has fewer elements than the grid!\n");
}

TEST(DirectSolver, ErrorAtTheRoundingLevelStopsAtOnceMended)
{
  // Constant blocks: I + 4K maps constants to themselves up to rounding, so
  // the start vector b is already as good as single precision allows.
  // Isotropic weights, and hashed ones of varying size.
  const int n = 12;
  // For n = 12 the offsets 1, 12 and 144 are 1, n and n squared; those couplings weigh 1/3 and all
  // others 1/24.
  const auto isotropic = [](int i, int j) {
    const int d = std::abs(i - j) == 1 ? 1 : std::abs(i - j) == 12 || std::abs(i - j) == 144 ? 1 : 2;
    return d == 1 ? 1.0f / 3.0f : 1.0f / 24.0f;
  };
  // The hash takes the values 0 to 10, so weights range from 0.05 to 0.15 and depend on the order
  // of i and j.
  const auto hashed = [](int i, int j) { return 0.05f + 0.01f * static_cast<float>((i * 7 + j * 13) % 11); };
  const SparseMatrix<float> operators[] = {TwentySevenPoint(n, n, n, 4.0f, isotropic),
                                           TwentySevenPoint(n, n, n, 4.0f, hashed)};
  DirectSolver<float> solver;
  solver.tolerance = 0.01;
  solver.maxSteps = 10000;
  for (SparseMatrix<float> A : operators)
    for (float c : {1.0f, 25.0f, 37.0f, 137.0f, 255.0f}) {
      MultiVector<float> b = Constant(n * n * n, c);
      float roundingFloor = 0.0f;
      // The start x = b; ErrorNorm also reports the rounding floor, which the start error must
      // already meet.
      const float e0 = solver.ErrorNorm(A, b, b, roundingFloor);
      EXPECT_LE(e0, roundingFloor) << c;
      for (SolverTypes type : {SolverBiCGstab, SolverGaussSeidel}) {
        solver.solverType = type;
        // Starting at b, each loop must stop at step 0 and return x unchanged.
        MultiVector<float> x = b;
        CaptureStdout();
        EXPECT_EQ(solver.Solve(A, b, x), 0);
        const std::string output = GetCapturedStdout();
        EXPECT_NE(output.find(" steps: 0\n"), std::string::npos) << c << " " << output;
        EXPECT_EQ(FirstDifferingBits(x, b), 0);
      }
    }
}

}  // namespace
