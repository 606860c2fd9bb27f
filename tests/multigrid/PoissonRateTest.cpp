#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LiteralCycles.h"
#include "MultigridFixtures.h"
#include "multigrid/Multigrid.h"

// How fast a V(1,1) cycle reduces the residual of the 3-D 7-point Poisson
// problem: trilinear interpolation, its transpose as restriction, Galerkin
// coarse operators, one lexicographic Gauss-Seidel sweep before and one
// after the coarse correction. From a random start the residual falls by
// 0.067, 0.110, 0.137, 0.159, 0.179, 0.193, 0.203, 0.210 in the first eight
// cycles on 17^3 points with 4 levels; they stay below 0.16 on 9^3 with 3
// levels and reach 0.230 in the eighth cycle on 33^3 with 5, so the rate
// barely depends on the grid. The factors rise towards the asymptotic rate, which the smoothing
// factor of a lexicographic sweep in three dimensions (0.567) puts near
// 0.567^2 = 0.32 for two sweeps; after about nine cycles single-precision
// rounding takes over. The bounds leave some 15 % over the measured factors:
// a cycle without its post-smoothing (0.28 to 0.35 per cycle) or with a
// damped coarse correction fails them.

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const int kCycles = 8;
const double kLargestRate = 0.24;
const int kAverageCycles = 6;
const double kAverageRate = 0.15;

double ResidualNorm(const literal::Rows& A, const MultiVector<float>& b, const MultiVector<float>& x)
{
  double s = 0.0;
  for (double v : literal::Residual(A, literal::Copy(b), literal::Copy(x)))
    s += v * v;
  return std::sqrt(s);
}

TEST(PoissonRate, VOneOneCycleReducesTheResidualAsMultigridDoesOnEveryGrid)
{
  struct Case
  {
    int n;
    int levels;
  };
  const Case cases[] = {{9, 3}, {17, 4}};
  PoolHolder pool;
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.n) + "^3, " + std::to_string(c.levels) + " levels";
    SparseMatrix<float> A;
    Poisson(Ints({c.n, c.n, c.n}), A);
    const literal::Rows fine = literal::Copy(A);
    Multigrid<float> mg;
    mg.tolerance = 1e-12;
    mg.Initialise(GEOMETRIC, D_LINEAR, static_cast<RestrictionTypes>(D_LINEAR), 0.25,
                  SmoothingGaussSeidel, 1, 1, V_CYCLE, SolverBiCGstab, NODES, c.levels);
    mg.maxSteps = 50;
    mg.createProlongation = true;
    mg.createRestriction = true;
    CaptureStdout();
    mg.BuildMatrixHierarchy(A);
    GetCapturedStdout();
    MultiVector<float> b = RandomVector(A.rows.total, 3, -1.0f, 1.0f);
    MultiVector<float> x = RandomVector(A.rows.total, 4, -1.0f, 1.0f);
    const double start = ResidualNorm(fine, b, x);
    double previous = start;
    for (int n = 1; n <= kCycles; ++n) {
      CaptureStdout();
      mg.MultigridCycle(b, x, c.levels);
      GetCapturedStdout();
      const double now = ResidualNorm(fine, b, x);
      EXPECT_LT(now / previous, kLargestRate) << where << ", cycle " << n;
      if (n == kAverageCycles) {
        EXPECT_LT(now / start, std::pow(kAverageRate, kAverageCycles)) << where;
      }
      previous = now;
    }
  }
}

} // namespace
