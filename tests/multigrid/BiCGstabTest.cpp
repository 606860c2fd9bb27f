#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "SystemFixtures.h"
#include "multigrid/DirectSolver.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

float LiteralErrorNorm(SparseMatrix<float>& A, const MultiVector<float>& b, const MultiVector<float>& x)
{
  const MultiVector<float> r = b - A * x;
  float sum = 0.0f;
  for (int i = 1; i <= r.total; ++i)
    sum += r.data[i] * r.data[i];
  return std::sqrt(sum);
}

// The method written as plain vector expressions, one temporary per
// operation: the reference the fast solver must match bit for bit.
int LiteralBiCGstab(SparseMatrix<float>& A, const MultiVector<float>& b, MultiVector<float>& x, double tolerance,
                    int maxSteps, std::ostream& out)
{
  MultiVector<float> r, rh, p, ph, v, s, sh, t;
  r = b - A * x;
  rh = r;
  const float e0 = LiteralErrorNorm(A, b, x);
  float e = e0;
  float rhoOld = 0.0f, alpha = 0.0f, omega = 0.0f;
  int n = 0;
  while (e > 1e-10f && static_cast<double>(e) > tolerance * static_cast<double>(e0)) {
    ++n;
    if (n >= maxSteps)
      break;
    const float rho = rh * r;
    if (n == 1) {
      p = r;
    } else {
      const float beta = (rho / rhoOld) * (alpha / omega);
      p = r + beta * (p - omega * v);
    }
    ph = p;
    v = A * ph;
    alpha = rho / (rh * v);
    s = r - alpha * v;
    if (Norm(s) < 1e-10f) {
      x = x + alpha * ph;
      out << "1. criterion: BiCGstab steps: " << n << std::endl;
      return 0;
    }
    sh = s;
    t = A * sh;
    omega = (t * s) / (t * t);
    x = (x + alpha * ph) + omega * sh;
    r = s - omega * t;
    rhoOld = rho;
    e = LiteralErrorNorm(A, b, x);
  }
  out << "BiCGstab: error = " << e << ", rel.: " << e / e0 << std::endl;
  out << "BiCGstab steps: " << n << std::endl;
  return n == maxSteps ? 1 : 0;
}

struct Outcome
{
  int result;
  std::string output;
  MultiVector<float> x;
};

Outcome Fast(SparseMatrix<float>& A, MultiVector<float>& b, const MultiVector<float>& x0, double tolerance,
             int maxSteps)
{
  DirectSolver<float> solver;
  solver.tolerance = tolerance;
  solver.maxSteps = maxSteps;
  Outcome o{0, "", x0};
  CaptureStdout();
  o.result = solver.SolveBiCGstab(A, b, o.x);
  o.output = GetCapturedStdout();
  return o;
}

Outcome Literal(SparseMatrix<float>& A, MultiVector<float>& b, const MultiVector<float>& x0, double tolerance,
                int maxSteps)
{
  std::ostringstream out;
  Outcome o{0, "", x0};
  o.result = LiteralBiCGstab(A, b, o.x, tolerance, maxSteps, out);
  o.output = out.str();
  return o;
}

// Five entries per row on a one-dimensional grid (reserve 3): the rows
// leave the matrix's slab and are read through their Line.
SparseMatrix<float> GrownRows(int n)
{
  SparseMatrix<float> A(Ints({n}));
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(0.1f, 1.0f);
  for (int i = 1; i <= n; ++i) {
    A.Add(i, i, 1.0f);
    for (int d : {-2, -1, 1, 2})
      if (i + d >= 1 && i + d <= n) {
        const float k = 2.0f * u(rng);
        A.Add(i, i + d, -k);
        A.Add(i, i, k);
      }
  }
  return A;
}

void ExpectSameRun(const Outcome& fast, const Outcome& literal, const std::string& what)
{
  EXPECT_EQ(fast.result, literal.result) << what;
  EXPECT_EQ(fast.output, literal.output) << what;
  EXPECT_EQ(FirstDifferingBits(fast.x, literal.x), 0) << what;
}

TEST(BiCGstab, EveryIterateHasTheBitsOfTheLiteralMethod)
{
  // Nonsymmetric 27-point system on an uneven grid, random right-hand side
  // and start: stop the solve after every step count and compare.
  SparseMatrix<float> A = RandomTwentySevenPoint(7, 5, 6, 11);
  const int n = A.rows.total;
  MultiVector<float> b = RandomVector(n, 12, 0.0f, 255.0f);
  const MultiVector<float> x0 = RandomVector(n, 13, 0.0f, 255.0f);
  const Outcome full = Literal(A, b, x0, 1e-5, 10000);
  ASSERT_NE(full.output.find("steps: "), std::string::npos);
  for (int maxSteps = 1; maxSteps <= 40; ++maxSteps)
    ExpectSameRun(Fast(A, b, x0, 1e-5, maxSteps), Literal(A, b, x0, 1e-5, maxSteps),
                  "maxSteps " + std::to_string(maxSteps));
  ExpectSameRun(Fast(A, b, x0, 1e-5, 10000), full, "to 1e-5");
  ExpectSameRun(Fast(A, b, x0, 0.01, 10000), Literal(A, b, x0, 0.01, 10000), "to 0.01");
}

TEST(BiCGstab, GridLinesLongEnoughForEightRowsInLockstepGiveTheLiteralBits)
{
  SparseMatrix<float> A = RandomTwentySevenPoint(17, 6, 5, 14);
  const int n = A.rows.total;
  MultiVector<float> b = RandomVector(n, 15, 0.0f, 255.0f);
  const MultiVector<float> x0 = RandomVector(n, 16, 0.0f, 255.0f);
  for (int maxSteps : {1, 2, 3, 5, 8, 13, 10000})
    ExpectSameRun(Fast(A, b, x0, 1e-5, maxSteps), Literal(A, b, x0, 1e-5, maxSteps),
                  "maxSteps " + std::to_string(maxSteps));
}

TEST(BiCGstab, RowsGrownPastTheirReserveGiveTheLiteralBitsToo)
{
  const int n = 157;
  SparseMatrix<float> A = GrownRows(n);
  ASSERT_GT(A.rows.data[10].length, A.Reserve());
  MultiVector<float> b = RandomVector(n, 22, -50.0f, 50.0f);
  const MultiVector<float> x0 = Constant(n, 0.0f);
  for (int maxSteps : {2, 5, 13, 10000})
    ExpectSameRun(Fast(A, b, x0, 1e-5, maxSteps), Literal(A, b, x0, 1e-5, maxSteps),
                  "maxSteps " + std::to_string(maxSteps));
}

TEST(BiCGstab, StructuredBlockGivesTheLiteralBitsWithTheRoundingFloorInPlace)
{
  // An image-like block (a bright tube in a dark background) under the
  // isotropic operator I + 4K: the floor must not cut the solve short.
  const int nx = 10, ny = 9, nz = 8;
  SparseMatrix<float> A = TwentySevenPoint(nx, ny, nz, 4.0f, [](int, int) { return 0.1f; });
  MultiVector<float> b;
  b.Reset(nx * ny * nz);
  for (int z = 1; z <= nz; ++z)
    for (int y = 1; y <= ny; ++y)
      for (int x = 1; x <= nx; ++x) {
        const float d2 = static_cast<float>((y - 5) * (y - 5) + (z - 4) * (z - 4));
        b.data[x + nx * ((y - 1) + ny * (z - 1))] = 20.0f + 200.0f * std::exp(-d2 / 4.0f) + 0.5f * x;
      }
  ExpectSameRun(Fast(A, b, b, 0.01, 10000), Literal(A, b, b, 0.01, 10000), "tolerance 0.01");
  ExpectSameRun(Fast(A, b, b, 1e-4, 10000), Literal(A, b, b, 1e-4, 10000), "tolerance 1e-4");
}

TEST(BiCGstab, ToleranceBelowSinglePrecisionEndsAtTheRoundingFloor)
{
  // Asked for 1e-9 relative, the plain method grinds on at rounding level;
  // the solve stops once the error is at the floor, and reports success.
  SparseMatrix<float> A = RandomTwentySevenPoint(6, 6, 6, 5);
  MultiVector<float> b = RandomVector(216, 6, 0.0f, 255.0f);
  const MultiVector<float> x0 = Constant(216, 0.0f);
  const Outcome fast = Fast(A, b, x0, 1e-9, 10000);
  EXPECT_EQ(fast.result, 0);
  DirectSolver<float> norms;
  float roundingFloor = 0.0f;
  const float e = norms.ErrorNorm(A, b, fast.x, roundingFloor);
  if (fast.output.find("1. criterion") == std::string::npos) {
    EXPECT_LE(e, roundingFloor) << fast.output;
  }
}

TEST(BiCGstab, FirstCriterionEndsTheSolveWithItsOwnLine)
{
  // A diagonal system: s vanishes in the first step.
  SparseMatrix<float> A = FromDense(3, {2, 0, 0, /**/ 0, 2, 0, /**/ 0, 0, 2});
  MultiVector<float> b = Flat({2, 4, 6});
  const MultiVector<float> x0 = Flat({0, 0, 0});
  const Outcome fast = Fast(A, b, x0, 1e-6, 100);
  EXPECT_EQ(fast.output, "1. criterion: BiCGstab steps: 1\n");
  EXPECT_EQ(fast.result, 0);
  ExpectSameRun(fast, Literal(A, b, x0, 1e-6, 100), "diagonal");
  EXPECT_FLOAT_EQ(fast.x.data[3], 3.0f);
}

// Fault mended: a step whose iterate left the finite numbers was returned
// with the failure, e.g. x = (inf, inf) for diag(1e-20, 2e-20).
TEST(BiCGstab, ErrorThatLeavesTheFiniteNumbersReturnsTheIterateBeforeItFault)
{
  struct Case
  {
    const char* name;
    float a11, a12, a22;  // A = [a11 a12; 0 a22]
    float b1, b2;
    int failingStep;
  };
  // The solution of the first lies past the largest float; in the second
  // the fourth step overflows the second component.
  const Case cases[] = {
    {"diag(1e-20, 2e-20), overflow in step 1", 1e-20f, 0.0f, 2e-20f, 1e19f, 1e19f, 1},
    {"upper triangular, overflow in step 4", 1000.0f, 1e-27f, 1e-29f, 1e14f, -5e10f, 4},
  };
  for (const Case& c : cases) {
    SparseMatrix<float> A = FromDense(2, {c.a11, c.a12, /**/ 0.0f, c.a22});
    MultiVector<float> b = Flat({c.b1, c.b2});
    const MultiVector<float> x0 = Constant(2, 0.0f);
    DirectSolver<float> solver;
    solver.tolerance = 1e-6;
    solver.maxSteps = 100;
    MultiVector<float> x = x0;
    CaptureStdout();
    EXPECT_EQ(solver.SolveBiCGstab(A, b, x), 1) << c.name;
    const std::string output = GetCapturedStdout();
    EXPECT_NE(output.find("BiCGstab steps: " + std::to_string(c.failingStep) + "\n"), std::string::npos)
        << c.name << ": " << output;
    EXPECT_TRUE(solver.LastSolveFailed()) << c.name;
    for (int k = 1; k <= 2; ++k)
      EXPECT_TRUE(std::isfinite(x.data[k])) << c.name << ", element " << k;
    // The method stopped by its limit just before the failing step.
    const Outcome before = Literal(A, b, x0, 1e-6, c.failingStep);
    EXPECT_EQ(FirstDifferingBits(x, before.x), 0) << c.name;
  }
}

// Solves with BiCGstab and expects the error kept for the caller to carry
// the bits ErrorNorm gives for the returned x, floor included.
void ExpectKeptErrorOfTheReturnedIterate(SparseMatrix<float>& A, MultiVector<float>& b,
                                         const MultiVector<float>& x0, double tolerance, int maxSteps,
                                         const std::string& what)
{
  DirectSolver<float> solver;
  solver.tolerance = tolerance;
  solver.maxSteps = maxSteps;
  solver.solverType = SolverBiCGstab;
  MultiVector<float> x = x0;
  CaptureStdout();
  solver.Solve(A, b, x);
  GetCapturedStdout();
  float kept = -1.0f;
  float keptFloor = -1.0f;
  ASSERT_TRUE(solver.LastErrorOfSolution(kept, keptFloor)) << what;
  float floor = 0.0f;
  const float error = solver.ErrorNorm(A, b, x, floor);
  EXPECT_EQ(Bits(kept), Bits(error)) << what;
  EXPECT_EQ(Bits(keptFloor), Bits(floor)) << what;
}

TEST(BiCGstab, ErrorKeptForTheCallerHasTheBitsOfErrorNormOfTheReturnedIterate)
{
  SparseMatrix<float> random = RandomTwentySevenPoint(7, 5, 6, 11);
  MultiVector<float> b = RandomVector(random.rows.total, 12, 0.0f, 255.0f);
  const MultiVector<float> x0 = RandomVector(random.rows.total, 13, 0.0f, 255.0f);
  for (int maxSteps = 1; maxSteps <= 20; ++maxSteps)
    ExpectKeptErrorOfTheReturnedIterate(random, b, x0, 1e-5, maxSteps, "maxSteps " + std::to_string(maxSteps));
  ExpectKeptErrorOfTheReturnedIterate(random, b, x0, 0.01, 10000, "to 0.01");
  ExpectKeptErrorOfTheReturnedIterate(random, b, x0, 1e-9, 10000, "to the rounding floor");
  ExpectKeptErrorOfTheReturnedIterate(random, b, b, 0.5, 10000, "x0 = b");

  // Rows past their reserve are read through their Line, not the slab.
  const int n = 157;
  SparseMatrix<float> grown = GrownRows(n);
  MultiVector<float> c = RandomVector(n, 22, -50.0f, 50.0f);
  for (int maxSteps : {2, 5, 10000})
    ExpectKeptErrorOfTheReturnedIterate(grown, c, Constant(n, 0.0f), 1e-5, maxSteps,
                                        "grown rows, maxSteps " + std::to_string(maxSteps));
}

TEST(BiCGstab, NoErrorIsKeptWhenTheIterateChangedAfterItOrTheSolveWasNotBiCGstab)
{
  // The first criterion moves x after its last error.
  SparseMatrix<float> A = FromDense(3, {2, 0, 0, /**/ 0, 2, 0, /**/ 0, 0, 2});
  MultiVector<float> b = Flat({2, 4, 6});
  DirectSolver<float> solver;
  solver.tolerance = 1e-6;
  solver.maxSteps = 100;
  solver.solverType = SolverBiCGstab;
  MultiVector<float> x = Flat({0, 0, 0});
  CaptureStdout();
  solver.Solve(A, b, x);
  GetCapturedStdout();
  float kept = 0.0f;
  float keptFloor = 0.0f;
  EXPECT_FALSE(solver.LastErrorOfSolution(kept, keptFloor));

  // A Gauss-Seidel solve after a BiCGstab one keeps nothing.
  SparseMatrix<float> random = RandomTwentySevenPoint(5, 5, 5, 3);
  MultiVector<float> c = RandomVector(125, 4, 0.0f, 255.0f);
  MultiVector<float> y = Constant(125, 0.0f);
  CaptureStdout();
  solver.Solve(random, c, y);
  ASSERT_TRUE(solver.LastErrorOfSolution(kept, keptFloor));
  solver.solverType = SolverGaussSeidel;
  y = Constant(125, 0.0f);
  solver.Solve(random, c, y);
  GetCapturedStdout();
  EXPECT_FALSE(solver.LastErrorOfSolution(kept, keptFloor));
}

}  // namespace
