#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ConvectionDiffusion.h"
#include "LiteralCycles.h"
#include "MultigridFixtures.h"
#include "multigrid/Prolongation.h"

// Coarse operators of a nonsymmetric matrix against the product
// coarse(I, J) = sum over i, j of T_iI a_ij P_jJ formed plainly in double
// (T = R where a separate restriction exists, else P). On a symmetric A
// with T = P the operator is symmetric and a transposed one goes unseen.

namespace {

struct GalerkinCase
{
  const char* name;
  LabellingTypes labelling;
  InterpolationTypes interpolation;
  bool restrictionDiffers;
  RestrictionTypes restriction;
  bool storedProlongation;  // false: the operator of the implicit interpolation
};

const GalerkinCase kGalerkinCases[] = {
  {"geometric, matrix-dependent P^T A P", GEOMETRIC, MATRIX_DEPENDENT, false, INJECTION, true},
  {"geometric, d-linear P^T A P", GEOMETRIC, D_LINEAR, false, INJECTION, true},
  {"semi-coarsening, d-linear P^T A P", SEMI_COARSENING, D_LINEAR, false, INJECTION, true},
  {"geometric, d-linear, injection R^T A P", GEOMETRIC, D_LINEAR, true, INJECTION, true},
  {"Ruge-Stueben, matrix-dependent, R = copy of P", RUGE_STUEBEN, MATRIX_DEPENDENT, true,
   COPY_OF_PROLONGATION, true},
  {"geometric, matrix-dependent without P", GEOMETRIC, MATRIX_DEPENDENT, false, INJECTION, false},
};

using Dense = std::vector<std::vector<double>>;

Dense Product(const literal::Rows& T, const literal::Rows& A, const literal::Rows& P, int nC)
{
  Dense coarse(static_cast<size_t>(nC) + 1, std::vector<double>(static_cast<size_t>(nC) + 1, 0.0));
  for (int i = 1; i <= A.Count(); ++i)
    for (const auto& t : T.rows[i])
      for (const auto& a : A.rows[i])
        for (const auto& p : P.rows[a.first])
          coarse[t.first][p.first] += t.second * a.second * p.second;
  return coarse;
}

TEST(GalerkinOperator, NonsymmetricMatrixGivesTheLiteralProductEntryForEntry)
{
  // 7 x 5: a grid whose axes differ, so a mix-up of axes shows too.
  PoolHolder pool;
  for (const GalerkinCase& c : kGalerkinCases) {
    SparseMatrix<float> A = ConvectionDiffusion(7, 5, 2.0f, 0.5f);
    Prolongation<float> level;
    level.labellingType = c.labelling;
    level.interpolationType = c.interpolation;
    level.typeOfUnknowns = NODES;
    level.strongThreshold = 0.25;
    level.restrictionDiffers = c.restrictionDiffers;
    level.restrictionType = c.restriction;
    List<int> C;
    level.Label(A, C);
    SparseMatrix<float> coarse;
    const literal::Rows fine = literal::Copy(A);
    const std::vector<int> points = Points(C);
    literal::Rows P;
    if (c.storedProlongation) {
      level.CreateProlongation(A, C);
      level.CreateRestriction(A, C);
      if (c.restrictionDiffers)
        level.RestrictMatrixFromProlongationAndRestriction(A, coarse);
      else
        level.RestrictMatrixFromProlongation(A, coarse);
      P = literal::Copy(level.prolongationMatrix);
    } else {
      level.RestrictMatrixMatrixDependent(A, C, coarse);
      P = literal::ImplicitProlongation(fine, points);
    }
    const literal::Rows T = c.restrictionDiffers ? literal::Copy(level.restrictionMatrix) : P;
    const int nC = static_cast<int>(points.size());
    ASSERT_EQ(coarse.rows.total, nC) << c.name;
    const Dense expected = Product(T, fine, P, nC);

    double largest = 0.0, asymmetry = 0.0;
    for (int I = 1; I <= nC; ++I)
      for (int J = 1; J <= nC; ++J) {
        largest = std::max(largest, std::fabs(expected[I][J]));
        asymmetry = std::max(asymmetry, std::fabs(expected[I][J] - expected[J][I]));
      }
    // The fixture must tell an operator from its transpose.
    EXPECT_GT(asymmetry, 0.05 * largest) << c.name;
    for (int I = 1; I <= nC; ++I)
      for (int J = 1; J <= nC; ++J)
        EXPECT_NEAR(Entry(coarse, I, J), expected[I][J], 1e-5 * largest)
            << c.name << ", entry (" << I << ", " << J << ")";
  }
}

} // namespace
