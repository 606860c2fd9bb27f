/*
 * Checks that tred2 followed by tqli leaves the eigenvalues in d and the eigenvectors as the
 * columns of a. It works on small 1-based symmetric matrices and compares against the Jacobi
 * routine and AbsCosine from MomentFixtures.h. The two routines must run in that order on the same
 * d and e. It also covers a run that does not converge and pythag on large and zero inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "MomentFixtures.h"
#include "diffusion/Eigen.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A 1-based n x n matrix on the stack, as the routines take it.
struct Matrix3
{
  // Row and column zero are unused, so entries sit at indices 1 to 3.
  double rows[4][4] = {};
  // Row pointers let the routines index a[r][k] with 1-based r and k into the storage above.
  double* a[4] = {rows[0], rows[1], rows[2], rows[3]};
  double d[4] = {};
  double e[4] = {};

  // tqli works on the d and e that tred2 fills. Even a run that does not converge must return zero
  // here.
  void Decompose(int n = 3)
  {
    tred2(a, n, d, e);
    EXPECT_EQ(tqli(d, e, n, a), 0);
  }
};

TEST(Eigen, DiagonalMatrixKeepsItsDiagonalInPlaceWithUnitEigenvectors)
{
  Matrix3 m;
  m.a[1][1] = 3.0;
  m.a[2][2] = 1.0;
  m.a[3][3] = 2.0;
  m.Decompose();
  // A diagonal input comes back in input order, not sorted.
  EXPECT_EQ(m.d[1], 3.0);
  EXPECT_EQ(m.d[2], 1.0);
  EXPECT_EQ(m.d[3], 2.0);
  for (int r = 1; r <= 3; ++r)
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(m.a[r][k], r == k ? 1.0 : 0.0);
}

TEST(Eigen, RandomSymmetricMatricesMatchAnIndependentDecomposition)
{
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  for (int trial = 0; trial < 500; ++trial) {
    std::array<std::array<double, 3>, 3> s;
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j)
        s[i][j] = s[j][i] = u(rng);
    Matrix3 m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m.a[i + 1][j + 1] = s[i][j];
    m.Decompose();
    const JacobiResult j = Jacobi(s);
    std::array<double, 3> d = {m.d[1], m.d[2], m.d[3]};
    // Sorted so that d lines up with Jacobi's values, which the index-by-index comparison takes as
    // ascending.
    std::sort(d.begin(), d.end());
    // Taking the values as ascending, entries 0 and 2 are the extremes, so the tolerance scales
    // with the largest magnitude; eigenvalues near 1000 allow about 1e-3.
    const double scale = std::max(std::fabs(j.values[0]), std::fabs(j.values[2]));
    // The rotations are formed from single-precision lengths.
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(d[k], j.values[k], 1e-6 * scale) << trial;
    for (int k = 1; k <= 3; ++k) {
      // Each column is a unit eigenvector of its own eigenvalue.
      double norm = 0.0, residual = 0.0;
      for (int r = 0; r < 3; ++r) {
        double av = 0.0;
        for (int c = 0; c < 3; ++c)
          av += s[r][c] * m.a[c + 1][k];
        // Compares A times column k with d[k] times column k, component by component.
        residual = std::max(residual, std::fabs(av - m.d[k] * m.a[r + 1][k]));
        norm += m.a[r + 1][k] * m.a[r + 1][k];
      }
      ASSERT_NEAR(norm, 1.0, 1e-6);
      ASSERT_LT(residual, 1e-5 * scale) << trial;
      // Directions only where the eigenvalue stands apart.
      for (int l = 0; l < 3; ++l) {
        // Pairs column k with each Jacobi eigenvalue that lies within 1e-3 of the scale.
        if (std::fabs(j.values[l] - m.d[k]) > 1e-3 * scale)
          continue;
        double gap = scale;
        for (int o = 0; o < 3; ++o)
          if (o != l)
            gap = std::min(gap, std::fabs(j.values[o] - j.values[l]));
        // Near-repeated eigenvalues have no single direction, so direction is compared only when
        // the nearest other eigenvalue is over 1% of the scale away; AbsCosine ignores sign.
        if (gap > 0.01 * scale) {
          ASSERT_NEAR(AbsCosine({m.a[1][k], m.a[2][k], m.a[3][k]}, j.vectors[l]), 1.0, 1e-6);
        }
      }
    }
  }
}

TEST(Eigen, TwoByTwoMatricesDecomposeToo)
{
  Matrix3 m;
  m.a[1][1] = 2.0;
  m.a[1][2] = m.a[2][1] = 1.0;
  m.a[2][2] = 2.0;
  // With n set to 2 only the top-left block is used; its eigenvalues are 1 and 3.
  m.Decompose(2);
  std::array<double, 2> d = {m.d[1], m.d[2]};
  std::sort(d.begin(), d.end());
  EXPECT_NEAR(d[0], 1.0, 1e-6);
  EXPECT_NEAR(d[1], 3.0, 1e-6);
}

TEST(Eigen, IterationThatNeverConvergesReportsAndGivesTheIdentity)
{
  Matrix3 m;
  m.a[1][1] = 1.0;
  // The NaN keeps the iteration from converging; tqli then prints a message, returns zero, and
  // leaves d all ones and a the identity.
  m.a[1][2] = m.a[2][1] = std::nan("");
  m.a[2][2] = 2.0;
  m.a[3][3] = 3.0;
  m.a[2][3] = m.a[3][2] = 0.5;
  CaptureStdout();
  m.Decompose();
  EXPECT_EQ(GetCapturedStdout(), "too may iterations in tqli!\n");
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(m.d[r], 1.0);
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(m.a[r][k], r == k ? 1.0 : 0.0);
  }
}

TEST(Eigen, PythagAvoidsOverflowAndHandlesZero)
{
  EXPECT_EQ(pythag(3.0f, 4.0f), 5.0f);
  EXPECT_EQ(pythag(-4.0f, 3.0f), 5.0f);
  EXPECT_EQ(pythag(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(pythag(0.0f, -2.5f), 2.5f);
  // The squares here, near 9e60, exceed the float range, yet the result stays 5e30.
  EXPECT_FLOAT_EQ(pythag(3e30f, 4e30f), 5e30f);
}

}  // namespace
