#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConvectionDiffusion.h"
#include "LiteralCycles.h"
#include "MultigridFixtures.h"
#include "multigrid/Multigrid.h"

// The solver's cycles against the same cycles written out plainly over its
// own hierarchy: after each of the first cycles the iterates must agree to
// single-precision rounding. A smoothing step too many or too few, a
// smoothing moved across the coarse correction, a wrong number of coarse
// visits or a transfer other than the one the cycle prescribes each move
// the iterate by far more than rounding.

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Differences between the solver's float iterates and the plain double ones
// stay below 1e-6 on these problems (iterates of size 1 to 10); each fault
// above moves some element by more than 1e-2.
const double kAgreement = 1e-4;

const int kCycles = 3;

struct CycleCase
{
  const char* name;
  LabellingTypes labelling;
  InterpolationTypes interpolation;
  RestrictionTypes restriction;
  bool storedProlongation;
  int preSmoothing;
  int postSmoothing;
  CycleTypes cycle;
};

const CycleCase kCycleCases[] = {
  {"geometric, matrix-dependent P, restriction P^T, V(2,1)", GEOMETRIC, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), true, 2, 1, V_CYCLE},
  {"geometric, d-linear P, injection R, W(1,2)", GEOMETRIC, D_LINEAR, INJECTION, true, 1, 2,
   W_CYCLE},
  {"geometric, matrix-dependent without stored P, V(1,2)", GEOMETRIC, MATRIX_DEPENDENT,
   static_cast<RestrictionTypes>(MATRIX_DEPENDENT), false, 1, 2, V_CYCLE},
  {"Ruge-Stueben, matrix-dependent P, R = copy of P, W(2,1)", RUGE_STUEBEN, MATRIX_DEPENDENT,
   COPY_OF_PROLONGATION, true, 2, 1, W_CYCLE},
};

// A three-level solver over the 9 x 9 convection-diffusion operator with
// lexicographic Gauss-Seidel smoothing; its coarsest level is solved by
// BiCGstab down to rounding.
void Build(Multigrid<float>& mg, const CycleCase& c, SmoothingTypes smoothing, bool full,
           bool projected)
{
  SparseMatrix<float> A = ConvectionDiffusion(9, 9, 2.0f, 0.5f);
  mg.tolerance = 1e-12;
  mg.Initialise(c.labelling, c.interpolation, c.restriction, 0.25, smoothing, c.preSmoothing,
                c.postSmoothing, c.cycle, SolverBiCGstab, NODES, 3);
  mg.maxSteps = 50;
  mg.createProlongation = c.storedProlongation;
  mg.createRestriction = true;
  mg.fullMultigrid = full;
  mg.projected = projected;
  CaptureStdout();
  mg.BuildMatrixHierarchy(A);
  GetCapturedStdout();
}

literal::Settings SettingsOf(const CycleCase& c, int coarseSweeps)
{
  return literal::Settings{c.preSmoothing, c.postSmoothing, static_cast<int>(c.cycle),
                           coarseSweeps};
}

// A start vector and right-hand side without structure.
struct Start
{
  MultiVector<float> b, x;

  explicit Start(int n) : b(RandomVector(n, 7, -10.0f, 10.0f)), x(RandomVector(n, 8, 0.0f, 4.0f))
  {
  }
};

TEST(CycleIterates, GammaCyclesFollowThePlainCycleOnAThreeLevelHierarchy)
{
  PoolHolder pool;
  for (const CycleCase& c : kCycleCases) {
    Multigrid<float> mg;
    Build(mg, c, SmoothingGaussSeidel, false, false);
    const std::vector<literal::Level> levels = literal::Dump(mg);
    ASSERT_GE(levels[1].A.Count(), 1) << c.name;
    Start start(81);
    literal::Vec x = literal::Copy(start.x);
    const literal::Vec b = literal::Copy(start.b);
    for (int n = 1; n <= kCycles; ++n) {
      CaptureStdout();
      mg.MultigridCycle(start.b, start.x, 3);
      GetCapturedStdout();
      literal::Cycle(levels, SettingsOf(c, 0), b, x, 3);
      EXPECT_LT(literal::MaxDifference(x, start.x), kAgreement) << c.name << ", cycle " << n;
    }
  }
}

TEST(CycleIterates, FullMultigridTakesTwoCyclesPerLevelOnTheWayUp)
{
  PoolHolder pool;
  for (const CycleCase& c : kCycleCases) {
    Multigrid<float> mg;
    Build(mg, c, SmoothingGaussSeidel, true, false);
    const std::vector<literal::Level> levels = literal::Dump(mg);
    Start start(81);
    SparseMatrix<float>& A = mg.matrices[3];
    MultiVector<float> r, e;
    mg.CalcResidual(A, start.b, start.x, r);
    e.Reset(r.dims);
    CaptureStdout();
    mg.FullMultigridCycle(r, e);
    GetCapturedStdout();
    const literal::Vec plain = literal::FullCycle(levels, SettingsOf(c, 0), literal::Copy(r));
    EXPECT_LT(literal::MaxDifference(plain, e), kAgreement) << c.name;
  }
}

// The obstacle is high on a band of two grid lines and low elsewhere: the
// iterates touch it at 13 to 15 of the 81 points and move freely on the
// rest. The coarsest level takes a fixed number of
// projected sweeps (a tolerance below any error).
struct ObstacleStart
{
  MultiVector<float> b, x, psi;

  ObstacleStart() : b(RandomVector(81, 11, -2.0f, 10.0f)), psi(RandomVector(81, 12, -1.0f, 0.0f))
  {
    for (int i = 28; i <= 45; ++i)
      psi.data[i] = 6.0f;
    x.Reset(81);
    for (int i = 1; i <= 81; ++i)
      x.data[i] = psi.data[i] + 0.25f;
  }
};

const int kCoarseSweeps = 200;

void ConfigureProjected(Multigrid<float>& mg, const MultiVector<float>& psi)
{
  mg.SetProjection(psi);
  mg.coarseSolver.tolerance = -1.0;
  mg.coarseSolver.maxSteps = kCoarseSweeps;
}

TEST(CycleIterates, ProjectedCyclesInjectTheResidualAndTheObstacle)
{
  PoolHolder pool;
  for (const CycleCase& c : kCycleCases) {
    Multigrid<float> mg;
    Build(mg, c, SmoothingProjectedGaussSeidel, false, true);
    ObstacleStart start;
    ConfigureProjected(mg, start.psi);
    const std::vector<literal::Level> levels = literal::Dump(mg);
    literal::Vec x = literal::Copy(start.x);
    const literal::Vec b = literal::Copy(start.b);
    const literal::Vec psi = literal::Copy(start.psi);
    for (int n = 1; n <= kCycles; ++n) {
      CaptureStdout();
      mg.MultigridCycle(start.b, start.x);
      GetCapturedStdout();
      literal::ProjectedCycle(levels, SettingsOf(c, kCoarseSweeps), b, x, psi, 3);
      EXPECT_LT(literal::MaxDifference(x, start.x), kAgreement) << c.name << ", cycle " << n;
    }
    int contact = 0;
    for (size_t i = 0; i < x.size(); ++i)
      contact += x[i] == psi[i] ? 1 : 0;
    EXPECT_GT(contact, 0) << c.name;
    EXPECT_LT(contact, 27) << c.name;
  }
}

TEST(CycleIterates, FullProjectedMultigridTakesFourProjectedCyclesPerLevel)
{
  PoolHolder pool;
  for (const CycleCase& c : kCycleCases) {
    Multigrid<float> mg;
    Build(mg, c, SmoothingProjectedGaussSeidel, true, true);
    ObstacleStart start;
    ConfigureProjected(mg, start.psi);
    const std::vector<literal::Level> levels = literal::Dump(mg);
    MultiVector<float> r, e;
    mg.CalcResidual(mg.matrices[3], start.b, start.x, r);
    const MultiVector<float> t = start.psi - start.x;
    e.Reset(r.dims);
    CaptureStdout();
    mg.FullProjectedMultigridCycle(r, t, e);
    GetCapturedStdout();
    const literal::Vec plain = literal::FullProjectedCycle(
      levels, SettingsOf(c, kCoarseSweeps), literal::Copy(r), literal::Copy(t));
    EXPECT_LT(literal::MaxDifference(plain, e), kAgreement) << c.name;
  }
}

} // namespace
