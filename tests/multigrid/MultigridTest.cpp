/*
 * End-to-end tests of Multigrid<float>: Configure fixes the solver settings, BuildMatrixHierarchy
 * builds the levels from a fine operator, and Solve cycles on b and x while writing its progress
 * to standard output. The tests capture that output and count lines by prefix ("Level ", "n = ",
 * solver step lines). This checks the level sizes, the cycle counts, the stopping rules and the
 * refusals. Because the hierarchy is built for the settings present at build time, fullMultigrid
 * must be set before BuildMatrixHierarchy, and a projected solve needs an obstacle with one value
 * for every point. PlainOneLevelSolve restates the one-level Solve step by step, so its lines,
 * result and bits can be compared with those of Solve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MultigridFixtures.h"
#include "multigrid/Multigrid.h"

namespace {

// One solver setup of kConfigurations; name labels the failure messages.
struct Configuration
{
  const char* name;
  LabellingTypes labelling;
  InterpolationTypes interpolation;
  RestrictionTypes restriction;
  bool createProlongation;
  SmoothingTypes smoothing;
  CycleTypes cycle;
  SolverTypes solver;
};

// tolerance is set before Initialise because Initialise passes it on to the coarse solver; a later
// test reads coarseSolver.tolerance back as 0.01. The arguments 0.25, 2, 2 and NODES are the same
// for every test that uses this helper.
void Configure(Multigrid<float>& mg, const Configuration& c, int levels, double tolerance,
               int maxSteps)
{
  mg.tolerance = tolerance;
  mg.Initialise(c.labelling, c.interpolation, c.restriction, 0.25, c.smoothing, 2, 2, c.cycle,
                c.solver, NODES, levels);
  mg.maxSteps = maxSteps;
  mg.createProlongation = c.createProlongation;
  mg.createRestriction = true;
}

// b = A x* for a known x* that varies over the grid.
MultiVector<float> RightHandSide(SparseMatrix<float>& A, MultiVector<float>& known)
{
  // known takes A's grid shape, and its values 1 + 0.5 sin(0.37 i) lie in [0.5, 1.5]; for example,
  // i = 1 gives about 1.18.
  known.Reset(A.rows.dims);
  for (int i = 1; i <= known.total; ++i)
    known.data[i] = 1.0f + std::sin(0.37f * static_cast<float>(i)) * 0.5f;
  return A * known;
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline, so a trailing newline adds no empty last line.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
  int n = 0;
  for (const std::string& l : lines)
    n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

// A restriction cast from MATRIX_DEPENDENT is the same type as the interpolation, so no separate R
// is kept. createProlongation false means the level stores no P.
const Configuration kConfigurations[] = {
  {"geometric, matrix-dependent P^T A P, V, BiCGstab", GEOMETRIC, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), true, SmoothingGaussSeidel, V_CYCLE,
   SolverBiCGstab},
  {"geometric, matrix-dependent without P, W, Gauss-Seidel", GEOMETRIC, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), false, SmoothingGaussSeidel, W_CYCLE,
   SolverGaussSeidel},
  {"geometric, d-linear P^T A P, V, layered smoother", GEOMETRIC, D_LINEAR,
   static_cast<RestrictionTypes>(D_LINEAR), true, SmoothingLayeredGaussSeidel, V_CYCLE,
   SolverBiCGstab},
  {"semi-coarsening, d-linear, W, ILU smoother and solver", SEMI_COARSENING, D_LINEAR,
   static_cast<RestrictionTypes>(D_LINEAR), true, SmoothingILU, W_CYCLE, SolverILU},
  {"semi-coarsening, matrix-dependent, V", SEMI_COARSENING, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), true, SmoothingGaussSeidel, V_CYCLE,
   SolverBiCGstab},
  {"Ruge-Stueben, matrix-dependent, V", RUGE_STUEBEN, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), true, SmoothingGaussSeidel, V_CYCLE,
   SolverBiCGstab},
  {"Ruge-Stueben, matrix-dependent without P, W", RUGE_STUEBEN, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), false, SmoothingGaussSeidel, W_CYCLE,
   SolverBiCGstab},
  {"geometric, R = copy of P, V", GEOMETRIC, MATRIX_DEPENDENT, COPY_OF_PROLONGATION, true,
   SmoothingGaussSeidel, V_CYCLE, SolverBiCGstab},
  {"geometric, injection R^T A P, W", GEOMETRIC, D_LINEAR, INJECTION, true, SmoothingGaussSeidel,
   W_CYCLE, SolverBiCGstab},
};

TEST(Multigrid, PoissonProblemsConvergeOnTwoAndThreeLevelsForEveryConfiguration)
{
  // 9 x 5 x 5: semi-coarsening takes the first axis alone, and its coarse
  // rows need more entries than a 27-point neighbourhood.
  const Array<int> grids[] = {Ints({17}), Ints({9, 9, 9}), Ints({9, 5, 5})};
  PoolHolder pool;
  // Every configuration on every grid, with 2 and 3 levels: 9 x 3 x 2 = 54 solves. FullStencil
  // gives every point a coarse neighbour.
  for (const Configuration& c : kConfigurations)
    for (const Array<int>& grid : grids)
      for (int levels : {2, 3}) {
        SparseMatrix<float> A;
        FullStencil(grid, A);
        MultiVector<float> known;
        MultiVector<float> b = RightHandSide(A, known);
        MultiVector<float> x;
        x.Reset(A.rows.dims);
        x.SetZero();
        Multigrid<float> mg;
        Configure(mg, c, levels, 1e-6, 100);
        testing::internal::CaptureStdout();
        const int built = mg.BuildMatrixHierarchy(A);
        const int result = mg.Solve(b, x);
        const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        std::string where = std::string(c.name) + ", grid";
        for (int k = 1; k <= grid.length; ++k)
          where += " " + std::to_string(grid[k]);
        where += ", " + std::to_string(levels) + " levels";
        EXPECT_EQ(built, 0) << where;
        EXPECT_EQ(result, 0) << where;
        // One "Level " line per level, written by the build.
        EXPECT_EQ(CountPrefix(lines, "Level "), levels) << where;
        const int cycles = CountPrefix(lines, "n = ");
        EXPECT_GE(cycles, 1) << where;
        // At least one cycle, and far fewer than the 100 allowed.
        EXPECT_LE(cycles, 40) << where;
        float worst = 0.0f;
        for (int i = 1; i <= x.total; ++i)
          worst = std::max(worst, std::fabs(x.data[i] - known.data[i]));
        // Measured against the known x*, not against the residual.
        EXPECT_LT(worst, 2e-3f) << where;
      }
}

// Taking over the operator's storage is the copy without the copy: the same
// lines and the same bits of the solution, on one level and on three.
TEST(Multigrid, HierarchyBuiltFromATakenOverMatrixSolvesBitForBitAsFromACopy)
{
  PoolHolder pool;
  // One level uses only the coarse solver; three levels also use the transfers.
  for (int levels : {1, 3}) {
    SparseMatrix<float> A;
    FullStencil(Ints({9, 9, 9}), A);
    MultiVector<float> known;
    const MultiVector<float> b = RightHandSide(A, known);
    std::string output[2];
    std::vector<float> solution[2];
    for (int take = 0; take < 2; ++take) {
      // A fresh copy on each pass, so the moved-from case does not empty A.
      SparseMatrix<float> mine(A);
      MultiVector<float> rhs(b), x;
      x.Reset(A.rows.dims);
      x.SetZero();
      Multigrid<float> mg;
      Configure(mg, kConfigurations[0], levels, 1e-6, 20);
      testing::internal::CaptureStdout();
      if (take == 1) {
        mg.BuildMatrixHierarchy(std::move(mine));
        // Taking over leaves the argument with no rows, while a copy leaves it whole.
        EXPECT_EQ(mine.rows.total, 0);
      } else {
        mg.BuildMatrixHierarchy(mine);
        EXPECT_EQ(mine.rows.total, A.rows.total);
      }
      mg.Solve(rhs, x);
      output[take] = testing::internal::GetCapturedStdout();
      solution[take] = Elements(x);
    }
    EXPECT_EQ(output[1], output[0]) << levels << " levels";
    ASSERT_EQ(solution[1].size(), solution[0].size());
    // Compared by bytes, so even the bit patterns of equal values must agree.
    EXPECT_EQ(std::memcmp(solution[1].data(), solution[0].data(), solution[0].size() * sizeof(float)), 0)
        << levels << " levels";
  }
}

// Geometric coarsening of 5 points keeps 3 (points 1, 3, 5), and of 3 keeps 2 (points 1, 3). Lines
// run from the finest level down.
TEST(Multigrid, LevelSizesArePrintedFromTheFinestDown)
{
  SparseMatrix<float> A;
  FullStencil(Ints({5}), A);
  PoolHolder pool;
  for (int levels : {1, 2, 3}) {
    Multigrid<float> mg;
    Configure(mg, kConfigurations[0], levels, 1e-6, 10);
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    const std::string expected[] = {"Level 1: 5 nodes\n", "Level 2: 5 nodes\nLevel 1: 3 nodes\n",
                                    "Level 3: 5 nodes\nLevel 2: 3 nodes\nLevel 1: 2 nodes\n"};
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected[levels - 1]);
  }
}

TEST(Multigrid, InitialiseGivesEveryLevelItsOwnRestrictionOnlyWhereTypesDiffer)
{
  for (RestrictionTypes restriction :
       {static_cast<RestrictionTypes>(MATRIX_DEPENDENT), INJECTION, COPY_OF_PROLONGATION}) {
    Multigrid<float> mg;
    Configuration c = kConfigurations[0];
    c.restriction = restriction;
    Configure(mg, c, 3, 0.01, 10);
    // Only a restriction type other than the interpolation type gives each level its own
    // restrictionType.
    const bool differs = static_cast<int>(restriction) != MATRIX_DEPENDENT;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(mg.prolongations[k].restrictionDiffers, differs) << restriction;
      if (differs) {
        EXPECT_EQ(mg.prolongations[k].restrictionType, restriction);
      }
      EXPECT_EQ(mg.smoothers[k].smoothingType, SmoothingGaussSeidel);
    }
    EXPECT_EQ(mg.coarseSolver.tolerance, 0.01);
    // The coarse solver's step limit is its own 10000, not the multigrid's 10.
    EXPECT_EQ(mg.coarseSolver.maxSteps, 10000);
    EXPECT_TRUE(mg.label);
  }
}

TEST(Multigrid, LevelWithoutAnyWayToFormItsCoarseOperatorIsReportedAndLeftEmpty)
{
  // d-linear interpolation without a stored P has no implicit operator.
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  PoolHolder pool;
  Multigrid<float> mg;
  // Configuration 2 uses d-linear interpolation; createProlongation is turned off after Configure.
  Configuration c = kConfigurations[2];
  Configure(mg, c, 2, 0.01, 10);
  mg.createProlongation = false;
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  // The level is still printed, but its coarse operator has 0 nodes.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Prolongation: Unknown type for matrix restriction!\nLevel 2: 9 nodes\n"
            "Level 1: 0 nodes\n");
}

// Fault mended: a level whose P or R came out empty (an unknown
// interpolation or restriction type, unknowns on elements) or whose coarse
// operator could not be formed gave coarse vectors of another size than the
// coarse operator, and the cycles read past them (or crashed).
TEST(Multigrid, LevelWhoseTransfersDoNotFitTheCoarseOperatorIsNotUsedFault)
{
  struct Case
  {
    const char* name;
    int interpolation;
    int restriction;
    TypeOfUnknowns unknowns;
    bool createProlongation;
    SolverTypes solver;
    const char* buildLines;
  };
  // Each case leaves level 1 with a size that does not match the transfers of level 2. The build
  // returns 1, and Solve refuses before touching x.
  const Case cases[] = {
    {"unknown interpolation type", 5, 5, NODES, true, SolverBiCGstab,
     "CreateProlongation: Unknown prolongation type!\nLevel 2: 81 nodes\nLevel 1: 25 nodes\n"},
    {"restriction type 2 with interpolation 1", 1, 2, NODES, true, SolverBiCGstab,
     "CreateRestriction: Unknown restriction type!\nLevel 2: 81 nodes\nLevel 1: 25 nodes\n"},
    {"restriction type 2 with interpolation 1, no P", 1, 2, NODES, false, SolverBiCGstab,
     "CreateRestriction: Unknown restriction type!\nLevel 2: 81 nodes\nLevel 1: 25 nodes\n"},
    {"unknowns on elements, d-linear", 2, 2, ELEMENTS, true, SolverBiCGstab,
     "Level 2: 81 nodes\nLevel 1: 81 nodes\n"},
    {"unknowns on elements, matrix-dependent without P", 1, 1, ELEMENTS, false, SolverBiCGstab,
     "Level 2: 81 nodes\nLevel 1: 0 nodes\n"},
    {"no coarse operator, Gauss-Seidel on level 1", 2, 2, NODES, false, SolverGaussSeidel,
     "Prolongation: Unknown type for matrix restriction!\nLevel 2: 81 nodes\nLevel 1: 0 nodes\n"},
  };
  SparseMatrix<float> A;
  FullStencil(Ints({9, 9}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  PoolHolder pool;
  for (const Case& c : cases) {
    Multigrid<float> mg;
    mg.tolerance = 1e-6;
    mg.Initialise(GEOMETRIC, static_cast<InterpolationTypes>(c.interpolation),
                  static_cast<RestrictionTypes>(c.restriction), 0.25, SmoothingGaussSeidel, 2, 2,
                  V_CYCLE, c.solver, c.unknowns, 2);
    mg.maxSteps = 10;
    mg.createProlongation = c.createProlongation;
    mg.createRestriction = true;
    testing::internal::CaptureStdout();
    // The build reports the unusable level with 1, yet still prints both levels.
    EXPECT_EQ(mg.BuildMatrixHierarchy(A), 1) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.buildLines) << c.name;
    MultiVector<float> x;
    x.Reset(A.rows.dims);
    x.SetZero();
    testing::internal::CaptureStdout();
    // Solve checks every level's fit before cycling, so x keeps its zero start and the solve
    // counts as failed.
    EXPECT_EQ(mg.Solve(b, x), 1) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Multigrid::Solve: The grid transfer of level 2 does not fit level 1!\n")
        << c.name;
    EXPECT_TRUE(mg.LastSolveFailed()) << c.name;
    for (int i = 1; i <= x.total; ++i)
      EXPECT_EQ(x.data[i], 0.0f) << c.name;
  }
}

TEST(Multigrid, OneLevelIsOneCoarseSolvePerCycle)
{
  SparseMatrix<float> A;
  // On 64 points and one level, each cycle is a single BiCGstab solve.
  FullStencil(Ints({4, 4, 4}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  MultiVector<float> x;
  x.Reset(A.rows.dims);
  x.SetZero();
  PoolHolder pool;
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 1, 0.01, 50);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  EXPECT_EQ(mg.Solve(b, x), 0);
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Level 1: 64 nodes");
  EXPECT_EQ(lines[1].rfind("Initial error: ", 0), 0u);
  EXPECT_EQ(CountPrefix(lines, "BiCGstab steps: "), 1);
  EXPECT_EQ(CountPrefix(lines, "n = "), 1);
  // The 0.01 tolerance is met after the first coarse solve, so the last line is that of cycle 1.
  EXPECT_EQ(lines.back().rfind("n = 1: error: ", 0), 0u);
}

TEST(Multigrid, SolveStopsBeforeCyclingWhenThereIsNothingToDo)
{
  struct Case
  {
    const char* name;
    double tolerance;
    bool exactGuess;
  };
  // The relative test is tolerance * e0 > e0: a tolerance above 1.
  const Case cases[] = {{"exact guess", 0.01, true}, {"tolerance above 1", 1.5, false}};
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  PoolHolder pool;
  for (const Case& c : cases) {
    MultiVector<float> known;
    MultiVector<float> b = RightHandSide(A, known);
    // b only gives x its shape here; SetZero then clears it.
    MultiVector<float> x = c.exactGuess ? known : b;
    if (!c.exactGuess)
      x.SetZero();
    Multigrid<float> mg;
    Configure(mg, kConfigurations[0], 2, c.tolerance, 50);
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    EXPECT_EQ(mg.Solve(b, x), 0) << c.name;
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(CountPrefix(lines, "n = "), 0) << c.name;
    if (c.exactGuess) {
      EXPECT_EQ(lines.back(), "Initial error: 0");
    }
  }
}

TEST(Multigrid, CycleLimitRunsMaxStepsMinusOneCycles)
{
  // A smoother that does nothing and a coarse solver of unknown type never
  // change x: every cycle leaves the error where it was.
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  MultiVector<float> x;
  x.Reset(A.rows.dims);
  x.SetZero();
  PoolHolder pool;
  Multigrid<float> mg;
  // Nothing changes x, so the error never falls and only the cycle limit ends the solve.
  const Configuration still = {"still", GEOMETRIC, MATRIX_DEPENDENT,
                               static_cast<RestrictionTypes>(MATRIX_DEPENDENT), true,
                               SmoothingNone, V_CYCLE, static_cast<SolverTypes>(2)};
  Configure(mg, still, 2, 1e-6, 50);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  EXPECT_EQ(mg.Solve(b, x), 1);
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  // Cycles n = 1 .. 49 are printed; when n reaches maxSteps = 50, Solve returns 1 without a 50th
  // cycle, and the rate of each cycle is 1.
  EXPECT_EQ(CountPrefix(lines, "n = "), 49);
  EXPECT_EQ(CountPrefix(lines, "Warning: No solution on coarse grid found!"), 49);
  EXPECT_EQ(CountPrefix(lines, "n = 49: error: "), 1);
  EXPECT_NE(lines.back().find("multigrid rate: 1"), std::string::npos);
}

TEST(Multigrid, WCycleOnThreeLevelsSolvesTheCoarsestLevelFourTimes)
{
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  PoolHolder pool;
  for (CycleTypes cycle : {V_CYCLE, W_CYCLE}) {
    MultiVector<float> x;
    x.Reset(A.rows.dims);
    x.SetZero();
    Multigrid<float> mg;
    Configuration c = kConfigurations[0];
    c.cycle = cycle;
    c.solver = SolverGaussSeidel;
    // maxSteps 2 allows one cycle, and the 1e-12 tolerance is not met before it.
    Configure(mg, c, 3, 1e-12, 2);
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    mg.Solve(b, x);
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    // gamma = 2 on three levels: level 3 visits level 2 twice, and each of those visits level 1
    // twice, so 2 * 2 = 4 coarse solves, against 1 for a V-cycle.
    EXPECT_EQ(CountPrefix(lines, "GaussSeidel steps: "), cycle == W_CYCLE ? 4 : 1);
  }
}

TEST(Multigrid, FullMultigridConvergesOnOneTwoAndThreeLevels)
{
  SparseMatrix<float> A;
  FullStencil(Ints({17}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  PoolHolder pool;
  for (int levels : {1, 2, 3}) {
    MultiVector<float> x;
    x.Reset(A.rows.dims);
    x.SetZero();
    Multigrid<float> mg;
    Configure(mg, kConfigurations[0], levels, 1e-6, 30);
    // Set before the build, as Solve requires.
    mg.fullMultigrid = true;
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    EXPECT_EQ(mg.Solve(b, x), 0) << levels << " levels";
    testing::internal::GetCapturedStdout();
    for (int i = 1; i <= x.total; ++i)
      EXPECT_NEAR(x.data[i], known.data[i], 1e-3) << levels << " levels, point " << i;
  }
}

// -u'' >= 0 above the obstacle psi, psi = 1 at the middle of 9 points and far
// below elsewhere: the solution is the tent x_i = i / 5 rising to 1 and back.
struct ObstacleProblem
{
  SparseMatrix<float> A;
  MultiVector<float> b, psi, tent;

  // b is zero. The tent x_i = i / 5 up to point 5 and (10 - i) / 5 after it (point 9: 0.2) meets
  // psi = 1 at point 5 and leaves a residual of magnitude 0.4 only there.
  ObstacleProblem()
  {
    FullStencil(Ints({9}), A);
    b.Reset(9);
    b.SetZero();
    psi.Reset(9);
    tent.Reset(9);
    for (int i = 1; i <= 9; ++i) {
      psi.data[i] = i == 5 ? 1.0f : -10.0f;
      tent.data[i] = static_cast<float>(i <= 5 ? i : 10 - i) / 5.0f;
    }
  }
};

TEST(Multigrid, ProjectedMultigridSolvesTheObstacleProblem)
{
  PoolHolder pool;
  for (bool full : {false, true})
    for (int levels : {1, 2, 3}) {
      ObstacleProblem problem;
      // Start on the obstacle where it matters, 0 elsewhere.
      MultiVector<float> x;
      x.Reset(9);
      for (int i = 1; i <= 9; ++i)
        x.data[i] = std::max(problem.psi.data[i], 0.0f);
      Multigrid<float> mg;
      Configuration c = kConfigurations[0];
      c.smoothing = SmoothingProjectedGaussSeidel;
      Configure(mg, c, levels, 1e-6, 200);
      // The coarse solves get a tighter tolerance than the 1e-6 of the cycles.
      mg.coarseSolver.tolerance = 1e-7;
      mg.projected = true;
      mg.fullMultigrid = full;
      mg.SetProjection(problem.psi);
      testing::internal::CaptureStdout();
      mg.BuildMatrixHierarchy(problem.A);
      mg.Solve(problem.b, x);
      const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
      const std::string where = std::string(full ? "full, " : "") + std::to_string(levels) +
                                " levels";
      for (int i = 1; i <= 9; ++i) {
        EXPECT_NEAR(x.data[i], problem.tent.data[i], 1e-3) << where << ", point " << i;
        // Solve leaves the stored obstacle unchanged.
        EXPECT_EQ(mg.projection.data[i], problem.psi.data[i]) << where;
      }
      EXPECT_GE(CountPrefix(lines, "n = "), 1) << where;
    }
}

TEST(Multigrid, InitialErrorIsThePlainNormAlsoWhenProjected)
{
  ObstacleProblem problem;
  MultiVector<float> x = problem.tent;
  x.data[3] += 0.5f;  // residual 0.5 at 3, -0.25 at 2 and 4 (shifted)
  PoolHolder pool;
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 2, 1e-6, 3);
  mg.projected = true;
  mg.SetProjection(problem.psi);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(problem.A);
  mg.Solve(problem.b, x);
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  // b - A x: -1 at point 3, +0.5 at points 2 and 4, 0.4 at the obstacle.
  const float plain = std::sqrt(1.0f + 0.25f + 0.25f + 0.4f * 0.4f);
  std::ostringstream expected;
  expected << "Initial error: " << plain;
  EXPECT_EQ(CountPrefix(lines, expected.str()), 1);
}

TEST(Multigrid, ZeroLevelsAreRefusedLikeANegativeCountFault)
{
  // Zero levels stop the process with the same message and exit code 1 as a negative count. The
  // message goes through cerr so the death test can match it.
  for (int levels : {0, -1}) {
    Multigrid<float> mg;
    mg.tolerance = 0.01;
    EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        Configure(mg, kConfigurations[0], levels, 0.01, 10);
      },
      testing::ExitedWithCode(1), "Array::Reset: Cannot reset to negative length!");
  }
}

TEST(Multigrid, SettingsThatTheHierarchyWasNotBuiltForAreRefusedFault)
{
  const char* const fullLate =
    "Multigrid::Solve: Full multigrid must be set before BuildMatrixHierarchy!\n";
  const char* const noObstacle =
    "Multigrid::Solve: The obstacle must hold a value for every point!\n";
  struct Case
  {
    const char* name;
    bool fullBefore, fullAfter;  // fullMultigrid set before / after the build
    bool projectedAfter;         // projected set after the build
    int obstacleSize;            // -1: no obstacle given
    const char* message;
  };
  // The first two cases change fullMultigrid or projected after a build made without full
  // multigrid or with it. The last two give no obstacle, or one with 5 values for 9 points.
  const Case cases[] = {
    {"full multigrid set after the build", false, true, false, -1, fullLate},
    {"projected set after a full multigrid build", true, false, true, 9, fullLate},
    {"projected without an obstacle", false, false, true, -1, noObstacle},
    {"projected with a short obstacle", false, false, true, 5, noObstacle},
  };
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  PoolHolder pool;
  for (const Case& c : cases) {
    Multigrid<float> mg;
    Configure(mg, kConfigurations[0], 2, 1e-6, 10);
    mg.fullMultigrid = c.fullBefore;
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    testing::internal::GetCapturedStdout();
    // Keeps fullMultigrid true whenever it was set before the build.
    mg.fullMultigrid = c.fullBefore || c.fullAfter;
    mg.projected = c.projectedAfter;
    if (c.obstacleSize >= 0) {
      MultiVector<float> psi;
      psi.Reset(c.obstacleSize);
      psi.SetZero();
      mg.SetProjection(psi);
    }
    MultiVector<float> x;
    x.Reset(9);
    x.SetZero();
    testing::internal::CaptureStdout();
    // Every refusal returns 1 with its single line and leaves x at zero.
    EXPECT_EQ(mg.Solve(b, x), 1) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
    for (int i = 1; i <= 9; ++i)
      EXPECT_EQ(x.data[i], 0.0f) << c.name;
  }
}

TEST(Multigrid, SolveWithoutAHierarchyIsRefused)
{
  // No build has run, so Solve has no levels to use.
  MultiVector<float> b = Flat({1, 2, 3});
  MultiVector<float> x = Flat({0, 0, 0});
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 2, 1e-6, 10);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mg.Solve(b, x), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Multigrid::Solve: No matrix hierarchy built!\n");
}

TEST(Multigrid, NotANumberErrorEndsTheSolveWithFailureFault)
{
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  MultiVector<float> known;
  MultiVector<float> b = RightHandSide(A, known);
  // One NaN in b makes the initial error NaN, and Solve returns 1 before any cycle.
  b.data[4] = std::numeric_limits<float>::quiet_NaN();
  MultiVector<float> x;
  x.Reset(9);
  x.SetZero();
  PoolHolder pool;
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 2, 1e-6, 50);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  EXPECT_EQ(mg.Solve(b, x), 1);
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(lines.back(), "Initial error: nan");
  EXPECT_EQ(CountPrefix(lines, "n = "), 0);
}

// A solve that ends on a finite plain error of its iterate says so; one
// that never measured it, failed, or ended on a projected error does not.
TEST(Multigrid, SolveTellsWhenItsLastErrorIsTheFiniteErrorOfItsSolution)
{
  SparseMatrix<float> A;
  FullStencil(Ints({9}), A);
  MultiVector<float> known;
  const MultiVector<float> good = RightHandSide(A, known);
  MultiVector<float> bad(good);
  bad.data[4] = std::numeric_limits<float>::quiet_NaN();
  PoolHolder pool;
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 2, 1e-6, 50);
  // Before any solve, no error has been measured.
  EXPECT_FALSE(mg.SolutionErrorKnownFinite());
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  for (const bool nan : {false, true}) {
    MultiVector<float> b(nan ? bad : good), x;
    x.Reset(9);
    x.SetZero();
    mg.Solve(b, x);
    EXPECT_EQ(mg.SolutionErrorKnownFinite(), !nan) << nan;
    // ErrorNorm of the finest matrix agrees: finite after the good solve, NaN after the bad one.
    EXPECT_EQ(std::isfinite(mg.ErrorNorm(mg.matrices[mg.nrOfLevels], b, x)), !nan) << nan;
  }
  // Already solved: the initial error is the last one.
  MultiVector<float> b(good), x(known);
  mg.Solve(b, x);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(mg.SolutionErrorKnownFinite());
}

// Fault mended: a coarse solve that broke down left a finite iterate and a
// result that Solve's own could not tell from the cycle limit, so callers
// took that iterate for a solution.
TEST(Multigrid, BreakdownOfTheCoarseSolveIsToldApartFromTheCycleLimitFault)
{
  // diag(1, -1, 2): b = (1, 1, 0) from 0 breaks BiCGstab down in its first
  // step (r^ . v = 0); b = (1, 0, 0) is solved in one step.
  SparseMatrix<float> A = FromDense(3, {1, 0, 0, /**/ 0, -1, 0, /**/ 0, 0, 2});
  struct Case
  {
    const char* name;
    std::vector<float> b;
    int maxSteps;
    int result;
    bool failed;
  };
  // The same b gives result 1 under both a breakdown and the step limit; only LastSolveFailed
  // tells them apart. With maxSteps 1, no cycle runs at all.
  const Case cases[] = {{"breakdown", {1, 1, 0}, 50, 1, true},
                        {"cycle limit", {1, 1, 0}, 1, 1, false},
                        {"solved", {1, 0, 0}, 50, 0, false}};
  PoolHolder pool;
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 1, 1e-6, 50);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  testing::internal::GetCapturedStdout();
  for (const Case& c : cases) {
    MultiVector<float> b = Flat({c.b[0], c.b[1], c.b[2]});
    MultiVector<float> x = Flat({0, 0, 0});
    mg.maxSteps = c.maxSteps;
    testing::internal::CaptureStdout();
    EXPECT_EQ(mg.Solve(b, x), c.result) << c.name;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mg.LastSolveFailed(), c.failed) << c.name;
    // In every case, including the breakdown, x stays finite.
    for (float v : Elements(x))
      EXPECT_TRUE(std::isfinite(v)) << c.name;
  }
}

TEST(Multigrid, ErrorAtTheRoundingLevelOfSinglePrecisionEndsTheSolveFault)
{
  // b = A x in single precision, then one element one unit in the last place
  // off: an error that no cycle can reduce.
  SparseMatrix<float> A;
  FullStencil(Ints({5, 5, 5}), A);
  MultiVector<float> x;
  x.Reset(A.rows.dims);
  // Values 1.00 to 1.06, repeating every 7 points.
  for (int i = 1; i <= x.total; ++i)
    x.data[i] = 1.0f + 0.01f * static_cast<float>(i % 7);
  MultiVector<float> b = A * x;
  // Point 63 lies inside the 125 points of the 5 x 5 x 5 grid.
  b.data[63] = std::nextafter(b.data[63], 100.0f);
  const MultiVector<float> start = x;
  PoolHolder pool;
  Multigrid<float> mg;
  Configure(mg, kConfigurations[0], 2, 1e-6, 50);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  EXPECT_EQ(mg.Solve(b, x), 0);
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(CountPrefix(lines, "n = "), 0);
  // No cycle runs, so x keeps its starting values exactly.
  EXPECT_EQ(Elements(x), Elements(start));
}

// || b - A x || as plain vector expressions, summed in index order.
float PlainErrorNorm(SparseMatrix<float>& A, const MultiVector<float>& b, const MultiVector<float>& x)
{
  // The sum is taken in float, in index order, so the printed value is expected to match the one
  // Solve prints.
  const MultiVector<float> r = b - A * x;
  float sum = 0.0f;
  for (int i = 1; i <= r.total; ++i)
    sum += r.data[i] * r.data[i];
  return std::sqrt(sum);
}

// Fault mended: a solve that stopped because its error reached the level
// that single-precision rounding allows, short of the tolerance, said
// nothing of it. It still reports success.
TEST(Multigrid, StopAtTheRoundingFloorIsToldWithTheErrorReachedFault)
{
  struct Case
  {
    const char* name;
    int levels;
    double tolerance;
    bool startOneUlpOff;  // start at b = A x with one element one ulp off
    bool atFloor;
  };
  // A relative tolerance of 1e-9 lies below what single precision reaches.
  const Case cases[] = {{"start at the floor", 2, 1e-6, true, true},
                        {"cycles down to the floor, two levels", 2, 1e-9, false, true},
                        {"cycles down to the floor, one level", 1, 1e-9, false, true},
                        {"tolerance reached, two levels", 2, 1e-3, false, false},
                        {"tolerance reached, one level", 1, 1e-3, false, false}};
  const std::string prefix = "Multigrid::Solve: Stopped at the rounding floor of single precision, error: ";
  SparseMatrix<float> A;
  FullStencil(Ints({9, 9, 9}), A);
  PoolHolder pool;
  for (const Case& c : cases) {
    MultiVector<float> x;
    x.Reset(A.rows.dims);
    MultiVector<float> b;
    if (c.startOneUlpOff) {
      for (int i = 1; i <= x.total; ++i)
        x.data[i] = 1.0f + 0.01f * static_cast<float>(i % 7);
      b = A * x;
      b.data[63] = std::nextafter(b.data[63], 100.0f);
    } else {
      MultiVector<float> known;
      b = RightHandSide(A, known);
      x.SetZero();
    }
    const float e0 = PlainErrorNorm(A, b, x);
    Multigrid<float> mg;
    Configure(mg, kConfigurations[0], c.levels, c.tolerance, 50);
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    const int result = mg.Solve(b, x);
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(mg.StoppedAtRoundingFloor(), c.atFloor) << c.name;
    EXPECT_EQ(CountPrefix(lines, prefix), c.atFloor ? 1 : 0) << c.name;
    const float reached = PlainErrorNorm(A, b, x);
    if (c.atFloor) {
      // At the floor the relative tolerance is not met, yet the result is still 0.
      EXPECT_GT(static_cast<double>(reached), c.tolerance * static_cast<double>(e0)) << c.name;
      std::ostringstream line;
      line << prefix << reached;
      // The last line gives the error that was reached, printed the same way Solve prints it.
      EXPECT_EQ(lines.back(), line.str()) << c.name;
    }
    if (c.startOneUlpOff) {
      EXPECT_EQ(CountPrefix(lines, "n = "), 0) << c.name;
    }
  }
}

// One level, BiCGstab, done plainly: the start error by its own matrix
// pass, then one coarse solve and one error pass per cycle. Writes the lines
// Multigrid::Solve writes; returns its result.
int PlainOneLevelSolve(const Multigrid<float>& mg, SparseMatrix<float>& A, MultiVector<float>& b,
                       MultiVector<float>& x)
{
  // A coarse solver with the same type, tolerance and step limit as the solver of mg.
  DirectSolver<float> coarse;
  coarse.solverType = mg.coarseSolver.solverType;
  coarse.tolerance = mg.coarseSolver.tolerance;
  coarse.maxSteps = mg.coarseSolver.maxSteps;
  float floor = 0.0f;
  // ErrorNorm returns the norm and also sets floor, the error level that rounding allows.
  const float e0 = coarse.ErrorNorm(A, b, x, floor);
  std::cout << "Initial error: " << e0 << std::endl;
  if (!std::isfinite(e0))
    return 1;
  const char* const atFloor = "Multigrid::Solve: Stopped at the rounding floor of single precision, error: ";
  // This is Solve's stop test: the error is below 1e-16, or the tolerance is above 1. It returns 1
  // only when maxSteps is 0.
  if (e0 < 1e-16f || mg.tolerance * static_cast<double>(e0) > static_cast<double>(e0))
    return mg.maxSteps == 0 ? 1 : 0;
  // A start already at the floor prints the floor line and runs no cycle.
  if (e0 <= floor) {
    std::cout << atFloor << e0 << std::endl;
    return mg.maxSteps == 0 ? 1 : 0;
  }
  int n = 1;
  // With maxSteps 1 no cycle runs and the result is 1; with 0 or less the result is 0.
  if (mg.maxSteps <= 1)
    return n == mg.maxSteps ? 1 : 0;
  float err = e0;
  for (;;) {
    // A failed coarse solve only warns; the cycle's error is still measured.
    if (coarse.Solve(A, b, x) != 0)
      std::cout << "Warning: No solution on coarse grid found!" << std::endl;
    const float previous = err;
    err = coarse.ErrorNorm(A, b, x, floor);
    // The rate is this cycle's error divided by the previous one, so the first rate is err / e0.
    std::cout << "n = " << n << ": error: " << err << ", multigrid rate: " << err / previous << std::endl;
    if (!std::isfinite(err))
      return 1;
    // The tolerance is relative to the initial error e0, not to the previous cycle's error.
    if (err < 1e-16f || mg.tolerance * static_cast<double>(e0) > static_cast<double>(err))
      break;
    if (err <= floor) {
      std::cout << atFloor << err << std::endl;
      break;
    }
    ++n;
    // n stays below maxSteps at each cycle, so the return is 1 only when the step limit ended the
    // loop.
    if (n >= mg.maxSteps)
      break;
  }
  return n == mg.maxSteps ? 1 : 0;
}

// A single-level solve takes its errors from BiCGstab's own passes: the
// lines, the result and the bits of x must be those of the plain solve.
TEST(Multigrid, OneLevelBiCGstabSolveGivesThePlainLinesResultAndBits)
{
  struct Case
  {
    const char* name;
    double tolerance;
    int maxSteps;
    int coarseSteps;
    bool exactGuess;
    bool nan;
  };
  // The cases cover one cycle, several short coarse solves, the step limit, a single allowed step,
  // an exact start, a tolerance above 1 and a NaN in b.
  const Case cases[] = {{"one cycle", 0.01, 50, 50, false, false},
                        {"several cycles", 1e-6, 50, 3, false, false},
                        {"cycle limit", 1e-6, 3, 3, false, false},
                        {"one step allowed", 0.01, 1, 50, false, false},
                        {"exact guess", 0.01, 50, 50, true, false},
                        {"tolerance above 1", 1.5, 50, 50, false, false},
                        {"not a number", 0.01, 50, 50, false, true}};
  SparseMatrix<float> A = RandomTwentySevenPoint(6, 5, 7, 31);
  PoolHolder pool;
  for (const Case& c : cases) {
    MultiVector<float> known = RandomVector(A.rows.total, 32, 0.0f, 255.0f);
    MultiVector<float> b = A * known;
    if (c.nan)
      b.data[17] = std::numeric_limits<float>::quiet_NaN();
    const MultiVector<float> x0 = c.exactGuess ? known : RandomVector(A.rows.total, 33, 0.0f, 255.0f);
    Multigrid<float> mg;
    Configure(mg, kConfigurations[0], 1, c.tolerance, c.maxSteps);
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    testing::internal::GetCapturedStdout();
    // Set after the build, and read back by PlainOneLevelSolve through mg.coarseSolver.
    mg.coarseSolver.maxSteps = c.coarseSteps;
    MultiVector<float> x = x0;
    testing::internal::CaptureStdout();
    const int result = mg.Solve(b, x);
    const std::string lines = testing::internal::GetCapturedStdout();
    // Both solves start from the same x0.
    MultiVector<float> plainX = x0;
    testing::internal::CaptureStdout();
    const int plainResult = PlainOneLevelSolve(mg, A, b, plainX);
    const std::string plainLines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, plainResult) << c.name;
    EXPECT_EQ(lines, plainLines) << c.name;
    EXPECT_EQ(FirstDifferingBits(x, plainX), 0) << c.name;
    // Only the NaN case counts as failed or leaves the error unknown.
    EXPECT_EQ(mg.LastSolveFailed(), c.nan) << c.name;
    EXPECT_EQ(mg.SolutionErrorKnownFinite(), !c.nan) << c.name;
  }
}

} // namespace
