#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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
  {"geometric, d-linear, R = copy of P", GEOMETRIC, D_LINEAR, true, COPY_OF_PROLONGATION, true},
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

// The upwind matrix on 7 x 7 without the diagonal entry in the rows of
// (2, 2), (4, 4), (6, 2) and (4, 6), the first fine points that reach the
// coarse rows of (3, 3), (5, 5), (7, 3) and (5, 7). Such a row stores a
// coupling first, so its coarse row receives other columns before its
// diagonal, and the diagonal, which goes first, moves an entry that later
// terms of the row must still find.
SparseMatrix<float> UpwindWithoutSomeDiagonals()
{
  const SparseMatrix<float> full = ConvectionDiffusion(7, 7, 2.0f, 0.5f);
  const int withoutDiagonal[] = {2 + 7 * 1, 4 + 7 * 3, 6 + 7 * 1, 4 + 7 * 5};
  SparseMatrix<float> A(full.rows.dims);
  for (int i = 1; i <= full.rows.total; ++i)
    for (int k = 1; k <= RowLength(full, i); ++k) {
      const int j = EntryColumn(full, i, k);
      if (j == i && std::count(std::begin(withoutDiagonal), std::end(withoutDiagonal), i) > 0)
        continue;
      A.Insert(i, j, EntryValue(full, i, k));
    }
  return A;
}

// Builds the coarse operator of `A` as case `c` configures the level and
// compares it with the literal product.
void ExpectTheLiteralProduct(const GalerkinCase& c, SparseMatrix<float> A)
{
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

TEST(GalerkinOperator, NonsymmetricMatrixGivesTheLiteralProductEntryForEntry)
{
  // 7 x 5: a grid whose axes differ, so a mix-up of axes shows too.
  PoolHolder pool;
  for (const GalerkinCase& c : kGalerkinCases)
    ExpectTheLiteralProduct(c, ConvectionDiffusion(7, 5, 2.0f, 0.5f));
}

TEST(GalerkinOperator, RowsWithoutDiagonalGiveTheLiteralProductAlsoWhenTheDiagonalMovesEntries)
{
  PoolHolder pool;
  for (const GalerkinCase& c : kGalerkinCases)
    ExpectTheLiteralProduct(c, UpwindWithoutSomeDiagonals());
}

} // namespace
