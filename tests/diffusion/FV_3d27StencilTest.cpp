// Known stencils of the finite-volume assembly and the fast assembly held
// against the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "diffusion/DiffusionAxes.h"
#include "diffusion/FV_3d27.h"
#include "tests/diffusion/EigenDataFixtures.h"
#include "tests/diffusion/LiteralAssembly.h"

namespace
{
int Row(int nx, int ny, int x, int y, int z)
{
  return 1 + x + nx * y + nx * ny * z;
}

// Assembles an n^3 grid whose every element has the eigenvalues (1, 2, 3)
// on the unit vectors and the fixed coefficients given.
void AssembleFixed(SparseMatrix<float>& A, int n, float d1, float d2, float d3)
{
  A.Reset(GridDims(n, n, n));
  FV_3d27 fv(&A, 0);
  fv.SetAniCoefficients(d1, d2, d3);
  const EigenData eigen = UniformEigenData(static_cast<std::int64_t>(n - 1) * (n - 1) * (n - 1),
                                           3.0f, 2.0f, 1.0f);
  fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data());
}

int Axes(int dx, int dy, int dz)
{
  return (dx != 0) + (dy != 0) + (dz != 0);
}

void ExpectSameMatrix(const SparseMatrix<float>& expected, const SparseMatrix<float>& actual)
{
  ASSERT_EQ(expected.rows.total, actual.rows.total);
  EXPECT_EQ(expected.maxColumn, actual.maxColumn);
  for (int r = 1; r <= expected.rows.total; ++r)
  {
    const Line<float>& e = expected.rows.data[r];
    const Line<float>& a = actual.rows.data[r];
    ASSERT_EQ(e.length, a.length) << "row " << r;
    for (int s = 1; s <= e.length; ++s)
    {
      ASSERT_EQ(e.columns[s], a.columns[s]) << "row " << r << " entry " << s;
      ASSERT_EQ(Bits(e.values[s]), Bits(a.values[s]))
          << "row " << r << " entry " << s << ": " << e.values[s] << " vs " << a.values[s];
    }
  }
}
} // namespace

TEST(FiniteVolumeStencil, IdentityDiffusionGivesTheKnownInteriorRow)
{
  SparseMatrix<float> A;
  AssembleFixed(A, 5, 1.0f, 1.0f, 1.0f);
  const int row = Row(5, 5, 2, 2, 2);
  const Line<float>& line = A.rows.data[row];
  ASSERT_EQ(line.length, 27);
  EXPECT_EQ(line.columns[1], row) << "the diagonal stands first";
  const float expected[4] = {-3.375f, 0.1875f, 0.15625f, 0.046875f};
  float sum = 0.0f;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
      {
        const float v = EntryOf(A, row, Row(5, 5, 2 + dx, 2 + dy, 2 + dz));
        EXPECT_FLOAT_EQ(v, expected[Axes(dx, dy, dz)]) << dx << "," << dy << "," << dz;
        sum += v;
      }
  EXPECT_NEAR(sum, 0.0f, 1e-6f);
}

TEST(FiniteVolumeStencil, CornerRowIsItsOneElementScaledByEight)
{
  SparseMatrix<float> A;
  AssembleFixed(A, 4, 1.0f, 1.0f, 1.0f);
  // One element of the interior row's eight, a face neighbour shared by four
  // elements, an edge neighbour by two: all times 8 for the corner's volume.
  const float expected[4] = {-3.375f, 0.375f, 0.625f, 0.375f};
  for (int cx : {0, 3})
    for (int cz : {0, 3})
    {
      const int row = Row(4, 4, cx, 0, cz);
      ASSERT_EQ(A.rows.data[row].length, 8);
      const int sx = cx == 0 ? 1 : -1, sz = cz == 0 ? 1 : -1;
      for (int dz = 0; dz <= 1; ++dz)
        for (int dy = 0; dy <= 1; ++dy)
          for (int dx = 0; dx <= 1; ++dx)
            EXPECT_FLOAT_EQ(EntryOf(A, row, Row(4, 4, cx + sx * dx, dy, cz + sz * dz)),
                            expected[Axes(dx, dy, dz)]);
    }
}

TEST(FiniteVolumeStencil, DominantAxisOnlyGivesTheSecondDifferenceAlongIt)
{
  // Coefficients (1, 0, 0) with the dominant eigenvector e_x: the stencil is
  // [1, -2, 1] along x times the mass weights [1, 6, 1] / 8 along y and z.
  SparseMatrix<float> A;
  AssembleFixed(A, 5, 1.0f, 0.0f, 0.0f);
  const float second[3] = {1.0f, -2.0f, 1.0f};
  const float mass[3] = {0.125f, 0.75f, 0.125f};
  const int row = Row(5, 5, 2, 2, 2);
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        EXPECT_FLOAT_EQ(EntryOf(A, row, Row(5, 5, 2 + dx, 2 + dy, 2 + dz)),
                        second[dx + 1] * mass[dy + 1] * mass[dz + 1])
            << dx << "," << dy << "," << dz;
}

TEST(FiniteVolumeStencil, EigenpairsAreSortedByDescendingEigenvalue)
{
  DiffusionAxesRule rule;
  rule.fixedCoefficients = 1;
  rule.aniCoefficients[0] = 1.0f;
  rule.aniCoefficients[1] = 0.5f;
  rule.aniCoefficients[2] = 0.25f;
  rule.dependenceType = PERONA_MALIK;
  rule.lambda = 0.1f;
  const float values[3] = {1.0f, 2.0f, 3.0f};
  const float vectors[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const DiffusionAxes axes = rule.Make(values, vectors);
  const float ez[3] = {0, 0, 1}, ey[3] = {0, 1, 0}, ex[3] = {1, 0, 0};
  for (int c = 0; c < 3; ++c)
  {
    EXPECT_EQ(axes.vector[0][c], ez[c]);
    EXPECT_EQ(axes.vector[1][c], ey[c]);
    EXPECT_EQ(axes.vector[2][c], ex[c]);
  }
  EXPECT_EQ(axes.diffusivity[0], 1.0f);
  EXPECT_EQ(axes.diffusivity[2], 0.25f);
}

// The eigenpairs end in the order of the three pairwise swaps (0-1, 0-2,
// 1-2, each when the second value is strictly greater), done here on whole
// rows: every order of three values, ties, and NaN in each place (a NaN
// never swaps).
TEST(FiniteVolumeStencil, EigenpairsTakeTheOrderOfThePairwiseSwaps)
{
  const float nan = std::nanf("");
  const float cases[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2},
                            {3, 2, 1}, {2, 2, 1}, {1, 2, 2}, {2, 1, 2}, {5, 5, 5},
                            {nan, 1, 2}, {1, nan, 2}, {1, 2, nan}, {-0.0f, 0.0f, -1}};
  DiffusionAxesRule rule;
  rule.fixedCoefficients = 1;
  for (int k = 0; k < 3; ++k)
    rule.aniCoefficients[k] = 1.0f;
  for (const auto& values : cases)
  {
    SCOPED_TRACE(std::to_string(values[0]) + " " + std::to_string(values[1]) + " " +
                 std::to_string(values[2]));
    float vectors[9];
    for (int i = 0; i < 9; ++i)
      vectors[i] = static_cast<float>(10 * (i / 3) + i % 3);
    float l[3] = {values[0], values[1], values[2]};
    float rows[3][3];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        rows[k][c] = vectors[3 * k + c];
    for (const auto& pair : {std::make_pair(0, 1), std::make_pair(0, 2), std::make_pair(1, 2)})
      if (l[pair.second] > l[pair.first])
      {
        std::swap(l[pair.first], l[pair.second]);
        std::swap(rows[pair.first], rows[pair.second]);
      }
    DiffusionAxes axes;
    rule.Make(values, vectors, axes);
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(axes.vector[k][c], rows[k][c]) << "axis " << k;
  }
}

TEST(FiniteVolumeStencil, NegligibleEigenvalueSumGivesIsotropicMeasures)
{
  DiffusionAxesRule rule;
  rule.fixedCoefficients = 0;
  rule.lambda = 0.1f;
  const float values[3] = {4e-7f, -2e-7f, 1e-7f};
  const float vectors[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct Case
  {
    DependenceType type;
    float d2, d3;
  } cases[] = {{PERONA_MALIK, 1.0f, 1.0f}, {WEIKERT, 1.0f, 1.0f}, {BLACK_SAPIRO, 0.5f, 0.5f}};
  for (const Case& c : cases)
  {
    rule.dependenceType = c.type;
    const DiffusionAxes axes = rule.Make(values, vectors);
    EXPECT_EQ(axes.diffusivity[0], 1.0f);
    EXPECT_EQ(axes.diffusivity[1], c.d2) << c.type;
    EXPECT_EQ(axes.diffusivity[2], c.d3) << c.type;
  }
}

TEST(FiniteVolumeStencil, EveryRowSumsToZeroForAnyTensorField)
{
  SparseMatrix<float> A(GridDims(4, 3, 5));
  FV_3d27 fv(&A, 0);
  fv.SetFixedCoefficients(0);
  fv.SetDependenceType(WEIKERT);
  const EigenData eigen = RandomEigenData(3 * 2 * 4, 7);
  fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data());
  for (int r = 1; r <= A.rows.total; ++r)
  {
    const Line<float>& line = A.rows.data[r];
    float sum = 0.0f, scale = 0.0f;
    for (int s = 1; s <= line.length; ++s)
    {
      sum += line.values[s];
      scale += std::fabs(line.values[s]);
    }
    EXPECT_LE(std::fabs(sum), 1e-5f * (scale + 1.0f)) << "row " << r;
  }
}

// The fast assembly (slots per boundary class, eigen sort once per element)
// against the literal one, on random tensor fields of several grid shapes.
TEST(FiniteVolumeStencil, FastAssemblyIsBitIdenticalToTheLiteralOne)
{
  struct Case
  {
    int nx, ny, nz;
    int ipFlag;
    int kind;
    bool fixed;
    DependenceType type;
  } cases[] = {
      {2, 2, 2, 0, 0, true, PERONA_MALIK}, {3, 4, 2, 0, 0, false, PERONA_MALIK},
      {5, 3, 4, 1, 0, false, WEIKERT},     {4, 4, 4, 0, 1, false, BLACK_SAPIRO},
      {2, 5, 3, 1, 1, true, PERONA_MALIK}, {6, 2, 3, 0, 0, false, BLACK_SAPIRO},
  };
  for (const bool sixteenLanes : {true, false})
  {
    unsigned seed = 1;
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz) +
                   " flag " + std::to_string(c.ipFlag) + " kind " + std::to_string(c.kind) +
                   (sixteenLanes ? " sixteen lanes" : " eight lanes"));
      const std::int64_t entries = c.kind == 0
                                       ? static_cast<std::int64_t>(c.nx - 1) * (c.ny - 1) * (c.nz - 1)
                                       : static_cast<std::int64_t>(c.nx) * c.ny * c.nz;
      const EigenData eigen = RandomEigenData(entries, seed++);

      LiteralSettings s;
      s.ipFlag = c.ipFlag;
      s.kindOfMoments = c.kind;
      s.fixedCoefficients = c.fixed;
      s.aniCoefficients[0] = 1.0f;
      s.aniCoefficients[1] = 0.3f;
      s.aniCoefficients[2] = 0.1f;
      s.dependenceType = c.type;
      s.lambda = 0.4f;
      SparseMatrix<float> literal(GridDims(c.nx, c.ny, c.nz));
      LiteralAssembly(literal, eigen.values.data(), eigen.vectors.data(), s);

      SparseMatrix<float> fast(GridDims(c.nx, c.ny, c.nz));
      FV_3d27 fv(&fast, c.ipFlag);
      fv.kindOfMoments = c.kind;
      fv.sixteenLanes = sixteenLanes;
      fv.SetFixedCoefficients(c.fixed ? 1 : 0);
      fv.SetAniCoefficients(1.0f, 0.3f, 0.1f);
      fv.SetDependenceType(c.type);
      fv.SetLambda(0.4f);
      fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data());
      ExpectSameMatrix(literal, fast);
    }
  }
}

TEST(FiniteVolumeStencil, UnknownIntegrationPointFlagFallsBackToSubFaceCentres)
{
  SparseMatrix<float> A(GridDims(2, 2, 2));
  testing::internal::CaptureStdout();
  FV_3d27 fv(&A, 7);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("FV_3d27::Unknown kind of integration point flag specified!"),
            std::string::npos);
  FV_3d27 reference(&A, 0);
  for (int p = 0; p < 8; ++p)
    for (int q = 0; q < 2; ++q)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(fv.ipCoord[p][q][k], reference.ipCoord[p][q][k]);
}

TEST(FiniteVolumeStencil, EdgeMidpointFlagPlacesThePointsOnTheEdges)
{
  SparseMatrix<float> A(GridDims(2, 2, 2));
  FV_3d27 fv(&A, 1);
  EXPECT_EQ(fv.ipCoord[0][0][0], 0.5f);
  EXPECT_EQ(fv.ipCoord[0][0][1], 0.0f);
  EXPECT_EQ(fv.ipCoord[0][0][2], 0.0f);
  EXPECT_EQ(fv.ipCoord[0][1][2], 0.5f);
  EXPECT_EQ(fv.ipCoord[7][0][1], 1.0f);
  EXPECT_EQ(fv.ipNeighbour[4][1], -1);
}

TEST(FiniteVolumeStencil, TimeDependentMatrixIsIdentityMinusTauA)
{
  SparseMatrix<float> A;
  AssembleFixed(A, 4, 1.0f, 1.0f, 1.0f);
  const SparseMatrix<float> before = A;
  FV_3d27 fv(&A, 0);
  fv.SetTimeDependent(2.0f);
  for (int r = 1; r <= A.rows.total; ++r)
  {
    const Line<float>& line = A.rows.data[r];
    ASSERT_EQ(line.length, before.rows.data[r].length);
    for (int s = 1; s <= line.length; ++s)
    {
      const float a = before.rows.data[r].values[s] * -2.0f;
      EXPECT_EQ(line.values[s], line.columns[s] == r ? a + 1.0f : a);
    }
  }
}

TEST(FiniteVolumeStencil, TimeDependentMatrixAppendsAMissingDiagonal)
{
  SparseMatrix<float> A(GridDims(3, 1, 1));
  A.Add(2, 1, 4.0f);
  FV_3d27 fv(&A, 0);
  fv.SetTimeDependent(0.5f);
  EXPECT_EQ(A.rows.data[1].length, 1);
  EXPECT_EQ(A.rows.data[1].columns[1], 1);
  EXPECT_EQ(A.rows.data[1].values[1], 1.0f);
  ASSERT_EQ(A.rows.data[2].length, 2);
  EXPECT_EQ(A.rows.data[2].values[1], -2.0f);
  EXPECT_EQ(A.rows.data[2].columns[2], 2);
  EXPECT_EQ(A.rows.data[2].values[2], 1.0f);
}

// The time step's matrix assembled in the element sweep (rows laid out
// before their first element, finished after their last) against the
// assembly followed by the separate pass: grids with and without inner
// nodes, element and node eigen data, time steps whose products round to
// subnormals or overflow, with both face widths; and a grid without
// elements, whose rows get only their diagonal.
TEST(FiniteVolumeStencil, TimeStepAssembledInOneSweepHasTheBitsOfTheSeparatePass)
{
  struct Case
  {
    int nx, ny, nz;
    int kind;
    float tau;
  } cases[] = {
      {2, 2, 2, 0, 2.0f},   {5, 3, 4, 0, 0.0625f}, {9, 7, 6, 0, 3e38f}, {4, 4, 4, 1, 2.0f},
      {3, 2, 5, 1, 1e-40f}, {6, 5, 2, 0, -1.5f},   {3, 1, 1, 0, 0.5f},  {1, 4, 3, 1, 2.0f},
  };
  for (const bool sixteenLanes : {true, false})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" +
                   std::to_string(c.nz) + " kind " + std::to_string(c.kind) + " tau " +
                   std::to_string(c.tau) + (sixteenLanes ? " sixteen lanes" : " eight lanes"));
      const std::int64_t nodes = static_cast<std::int64_t>(c.nx) * c.ny * c.nz;
      const std::int64_t elements =
          static_cast<std::int64_t>(c.nx - 1) * (c.ny - 1) * (c.nz - 1);
      const EigenData eigen =
          RandomEigenData(std::max<std::int64_t>(1, c.kind == 0 ? elements : nodes), 17);
      auto assemble = [&](SparseMatrix<float>& A, bool inSweep) {
        FV_3d27 fv(&A, 0);
        fv.kindOfMoments = c.kind;
        fv.sixteenLanes = sixteenLanes;
        fv.SetFixedCoefficients(0);
        fv.SetAniCoefficients(1.0f, 0.3f, 0.1f);
        fv.SetDependenceType(WEIKERT);
        fv.SetLambda(0.4f);
        if (inSweep)
          fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data(), c.tau);
        else
        {
          fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data());
          fv.SetTimeDependent(c.tau);
        }
      };
      SparseMatrix<float> separate(GridDims(c.nx, c.ny, c.nz));
      assemble(separate, false);
      SparseMatrix<float> sweep(GridDims(c.nx, c.ny, c.nz));
      assemble(sweep, true);
      ExpectSameMatrix(separate, sweep);
    }
}

TEST(FiniteVolumeStencil, DirichletRowsBecomeIdentityWithTheBoundaryValue)
{
  SparseMatrix<float> A;
  AssembleFixed(A, 4, 1.0f, 1.0f, 1.0f);
  MultiVector<float> rhs;
  rhs.Reset(GridDims(4, 4, 4));
  rhs.SetZero();
  FV_3d27 fv(&A, 0);
  fv.SetDirichlet(5.0f, rhs);
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
      {
        const int r = Row(4, 4, x, y, z);
        const bool boundary = x == 0 || x == 3 || y == 0 || y == 3 || z == 0 || z == 3;
        EXPECT_EQ(rhs.data[r], boundary ? 5.0f : 0.0f);
        const Line<float>& line = A.rows.data[r];
        EXPECT_EQ(line.columns[1], r);
        if (boundary)
        {
          EXPECT_EQ(line.values[1], 1.0f);
          for (int s = 2; s <= line.length; ++s)
            EXPECT_EQ(line.values[s], 0.0f);
        }
        else
          EXPECT_FLOAT_EQ(line.values[1], -3.375f);
      }
}

// The assembly runs eight corners per register, or two faces' sixteen, where
// the CPU allows: tensors of tiny (subnormal products) and huge (overflowing
// products) size, and a larger grid, still give the literal bits with both
// face widths and both integration point sets.
TEST(FiniteVolumeStencil, WideLaneAssemblyGivesTheLiteralBitsForTinyAndHugeTensors)
{
  const int nx = 9, ny = 7, nz = 6;
  const std::int64_t entries = static_cast<std::int64_t>(nx - 1) * (ny - 1) * (nz - 1);
  for (const bool sixteenLanes : {true, false})
  for (const int ipFlag : {0, 1})
  for (const float scale : {1.0f, 1e-19f, 3e17f})
  {
    SCOPED_TRACE("scale " + std::to_string(scale) + " flag " + std::to_string(ipFlag) +
                 (sixteenLanes ? " sixteen lanes" : " eight lanes"));
    EigenData eigen = RandomEigenData(entries, 41);
    for (float& v : eigen.values)
      v *= scale;
    for (std::size_t i = 0; i < eigen.vectors.size(); i += 5)
      eigen.vectors[i] *= scale;
    LiteralSettings s;
    s.ipFlag = ipFlag;
    s.kindOfMoments = 0;
    s.fixedCoefficients = false;
    s.aniCoefficients[0] = 1.0f;
    s.aniCoefficients[1] = 0.3f;
    s.aniCoefficients[2] = 0.1f;
    s.dependenceType = WEIKERT;
    s.lambda = 0.4f;
    SparseMatrix<float> literal(GridDims(nx, ny, nz));
    LiteralAssembly(literal, eigen.values.data(), eigen.vectors.data(), s);

    SparseMatrix<float> fast(GridDims(nx, ny, nz));
    FV_3d27 fv(&fast, ipFlag);
    fv.kindOfMoments = 0;
    fv.sixteenLanes = sixteenLanes;
    fv.SetFixedCoefficients(0);
    fv.SetAniCoefficients(1.0f, 0.3f, 0.1f);
    fv.SetDependenceType(WEIKERT);
    fv.SetLambda(0.4f);
    fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data());
    ExpectSameMatrix(literal, fast);
  }
}
