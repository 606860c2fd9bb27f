/*
 * Checks how one Prolongation level moves vectors between grids: restriction and prolongation with
 * a stored interpolation matrix and without one, injection, restriction through a built injection
 * matrix, and the messages and code 1 of transfers that are not available. Most tests share
 * OneDimensionalLevel, which labels a five-point one-dimensional Poisson operator geometrically
 * and may build P, so the stored and implicit paths work on the same coarse points 1, 3 and 5.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MultigridFixtures.h"
#include "multigrid/Prolongation.h"

namespace {

// 1-D Poisson on 5 points with coarse points 1, 3, 5: the interpolation
// weighs 1 at the C points and 0.5 at points 2 and 4, explicit or implicit.
struct OneDimensionalLevel
{
  SparseMatrix<float> A;
  Prolongation<float> P;
  List<int> C;

  // With buildP false only the labels exist, so each transfer must form its weights from A.
  explicit OneDimensionalLevel(bool buildP)
  {
    Poisson(Ints({5}), A);
    P.labellingType = GEOMETRIC;
    P.interpolationType = MATRIX_DEPENDENT;
    // Labelling comes first because CreateProlongation needs the coarse list C.
    P.Label(A, C);
    if (buildP)
      P.CreateProlongation(A, C);
  }
};

TEST(GridTransfer, RestrictionAndProlongationAgreeWithAndWithoutStoredP)
{
  for (bool buildP : {true, false}) {
    OneDimensionalLevel level(buildP);
    MultiVector<float> fine = Flat({1, 1, 1, 1, 1});
    MultiVector<float> coarse = Flat({7, 7, 7});
    EXPECT_EQ(level.P.Restrict(level.A, level.C, coarse, fine), 0);
    // Restricting ones: point 1 gets 1 + 0.5 from point 2 = 1.5, point 3 gets 0.5 + 1 + 0.5 = 2;
    // the old 7s are overwritten, not added to.
    EXPECT_EQ(Elements(coarse), (std::vector<float>{1.5f, 2.0f, 1.5f})) << "P stored: " << buildP;

    MultiVector<float> values = Flat({1, 2, 3});
    MultiVector<float> prolonged = Flat({0, 0, 0, 0, 0});
    EXPECT_EQ(level.P.Prolong(level.A, level.C, values, prolonged), 0);
    // Fine points 2 and 4 take the mean of their coarse neighbours, for example (1 + 2) / 2 = 1.5.
    EXPECT_EQ(Elements(prolonged), (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f, 3.0f}))
      << "P stored: " << buildP;
  }
}

TEST(GridTransfer, InjectionCopiesTheValuesAtTheCoarsePoints)
{
  Prolongation<float> P;
  List<int> C;
  Fill(C, {1, 3, 5});
  MultiVector<float> fine = Flat({10, 20, 30, 40, 50});
  MultiVector<float> coarse = Flat({0, 0, 0});
  // Injection needs only C, with no matrix and no labelling run.
  EXPECT_EQ(P.Inject(C, coarse, fine), 0);
  EXPECT_EQ(Elements(coarse), (std::vector<float>{10, 30, 50}));
}

TEST(GridTransfer, RestrictionThroughInjectionMatrixPicksTheCoarsePoints)
{
  OneDimensionalLevel level(true);
  level.P.restrictionDiffers = true;
  level.P.restrictionType = INJECTION;
  // R is built after P; Restrict then uses R while Prolong keeps P.
  level.P.CreateRestriction(level.A, level.C);
  MultiVector<float> fine = Flat({10, 20, 30, 40, 50});
  MultiVector<float> coarse;
  EXPECT_EQ(level.P.Restrict(level.A, level.C, coarse, fine), 0);
  EXPECT_EQ(Elements(coarse), (std::vector<float>{10, 30, 50}));
  // Prolongation keeps using P.
  MultiVector<float> values = Flat({1, 2, 3});
  MultiVector<float> prolonged = Flat({0, 0, 0, 0, 0});
  level.P.Prolong(level.A, level.C, values, prolonged);
  EXPECT_EQ(Elements(prolonged), (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f, 3.0f}));
}

TEST(GridTransfer, UnavailableTransfersAreReported)
{
  struct Case
  {
    bool differs;
    int interpolation;
    bool restrict;
    const char* message;
  };
  const Case cases[] = {
    {true, MATRIX_DEPENDENT, true, "Not yet implemented!\n"},
    {false, D_LINEAR, true, "Prolongation: Unknown restriction type!\n"},
    {false, D_LINEAR, false, "Prolongation: Unknown prolongation type!\n"},
  };
  for (const Case& c : cases) {
    // P is built for the first case: a differing restriction without R is
    // unavailable even then.
    OneDimensionalLevel level(c.differs);
    level.P.restrictionDiffers = c.differs;
    level.P.interpolationType = static_cast<InterpolationTypes>(c.interpolation);
    MultiVector<float> fine = Flat({1, 2, 3, 4, 5});
    MultiVector<float> coarse = Flat({7, 8, 9});
    PoolHolder pool;
    testing::internal::CaptureStdout();
    const int result = c.restrict ? level.P.Restrict(level.A, level.C, coarse, fine)
                                  : level.P.Prolong(level.A, level.C, coarse, fine);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(result, 1);
    // A refused transfer writes to neither vector.
    EXPECT_EQ(Elements(coarse), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(Elements(fine), (std::vector<float>{1, 2, 3, 4, 5}));
  }
}

TEST(GridTransfer, MatrixDependentFormsReportCancellingCouplingsAndGoOn)
{
  SparseMatrix<float> A;
  List<int> C;
  CancellingCouplings(A, C);
  Prolongation<float> P;
  P.interpolationType = MATRIX_DEPENDENT;
  MultiVector<float> coarse = Flat({4, 6});
  MultiVector<float> fine = Flat({0, 0, 0});
  testing::internal::CaptureStdout();
  // Each form prints its message and returns 1 but still writes the points it reached before the
  // failing one.
  EXPECT_EQ(P.ProlongMatrixDependent(A, C, coarse, fine), 1);
  EXPECT_EQ(P.RestrictMatrixDependent(A, C, coarse, fine), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Prolongation: Interpolation of node impossible!\n"
            "Restriction: Restriction of node impossible!\n");
  // Point 1 was written before point 2 stopped the prolongation.
  EXPECT_EQ(fine.data[1], 4.0f);
}

} // namespace
