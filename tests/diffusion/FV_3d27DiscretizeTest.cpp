// Assembly from an image: the moments, the window checks and the messages.
#include <gtest/gtest.h>

#include <string>

#include "diffusion/FV_3d27.h"
#include "diffusion/Moments.h"
#include "tests/diffusion/CubeFixtures.h"
#include "tests/diffusion/EigenDataFixtures.h"
#include "tests/diffusion/LiteralAssembly.h"

namespace
{
// Return code and captured standard output of one discretize call.
struct Discretized
{
  int result;
  std::string output;
};

Discretized Discretize(FV_3d27& fv, DataCube& cube)
{
  // Capture must start before the call so every message it prints is caught.
  testing::internal::CaptureStdout();
  const int result = fv.discretize(cube);
  return {result, testing::internal::GetCapturedStdout()};
}

int Count(const std::string& text, const std::string& what)
{
  int n = 0;
  // The search restarts one character after each hit, so overlapping matches count too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

const char* const kWarning = "Warning: You should use even integration sizes in all directions at "
                             "CUBE integration! Given values were adapted.";
} // namespace

TEST(FiniteVolumeDiscretization, OddBoxWindowSizesAreRaisedWithOneWarning)
{
  auto cube = cubes::Blobs(14, 14, 14, 1);
  SparseMatrix<float> A(GridDims(14, 14, 14));
  FV_3d27 fv(&A, 0);
  // X and Z are odd and Y even: 9 becomes 10, 11 becomes 12, and 10 stays.
  fv.SetIntegrationSizeX(9);
  fv.SetIntegrationSizeY(10);
  fv.SetIntegrationSizeZ(11);
  const Discretized d = Discretize(fv, *cube);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(fv.integrationSizeX, 10);
  EXPECT_EQ(fv.integrationSizeY, 10);
  EXPECT_EQ(fv.integrationSizeZ, 12);
  // Two axes are adapted but the warning prints once, and before any moment message.
  EXPECT_EQ(Count(d.output, kWarning), 1);
  EXPECT_EQ(d.output.find(kWarning), 0u) << "the warning comes first";

  FV_3d27 even(&A, 0);
  // The default sizes raise no warning.
  const Discretized e = Discretize(even, *cube);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(Count(e.output, kWarning), 0);
  // The three progress messages appear in this exact order.
  EXPECT_NE(e.output.find("calculate moments...\n...moments calculated\ncalculation of moments "
                          "took "),
            std::string::npos);
}

TEST(FiniteVolumeDiscretization, GridSmallerThanTheWindowIsRefused)
{
  auto cube = cubes::Blobs(11, 11, 9, 1);
  SparseMatrix<float> A(GridDims(11, 11, 9));
  FV_3d27 fv(&A, 0);
  const Discretized d = Discretize(fv, *cube);
  // Refused under the default window, with only the first progress line printed, so the size check
  // follows it.
  EXPECT_EQ(d.result, 8003);
  EXPECT_EQ(d.output, "calculate moments...\n");
}

TEST(FiniteVolumeDiscretization, ImageAssemblyEqualsTheLiteralOneOnItsMoments)
{
  struct Case
  {
    int nx, ny, nz;
    GeometryType geometry;
    int window;
    bool fixed;
    DependenceType type;
  } cases[] = {{13, 11, 12, CUBE, 6, true, PERONA_MALIK},
               {12, 14, 11, CUBE, 4, false, WEIKERT},
               {16, 16, 16, BALL, 2, false, BLACK_SAPIRO}};
  // The seed rises per case, so each case filters a different image.
  unsigned seed = 20;
  for (const Case& c : cases)
  {
    auto cube = cubes::Blobs(c.nx, c.ny, c.nz, seed++);
    SparseMatrix<float> A(GridDims(c.nx, c.ny, c.nz));
    FV_3d27 fv(&A, 0);
    fv.SetIntegrationSizeX(c.window);
    fv.SetIntegrationSizeY(c.window);
    fv.SetIntegrationSizeZ(c.window);
    fv.SetGeometryType(c.geometry);
    fv.SetFixedCoefficients(c.fixed ? 1 : 0);
    fv.SetLambda(0.3f);
    fv.SetDependenceType(c.type);
    ASSERT_EQ(Discretize(fv, *cube).result, 0);

    const bool cells = c.geometry == CUBE;
    // CUBE moments give one entry per cell, one fewer than voxels on each axis; BALL gives one per
    // voxel. Example: 13x11x12 under CUBE gives 12*10*11 = 1320 entries.
    const std::int64_t entries = cells ? static_cast<std::int64_t>(c.nx - 1) * (c.ny - 1) * (c.nz - 1)
                                       : static_cast<std::int64_t>(c.nx) * c.ny * c.nz;
    EigenData eigen;
    eigen.values.resize(3 * entries);
    eigen.vectors.resize(9 * entries);
    // Geometry and size match the filter's settings, so these moments are the ones discretize
    // computes.
    Volume window(c.geometry, 3, c.window, c.window, c.window);
    Moments moments(cube.get());
    testing::internal::CaptureStdout();
    const int m = cells ? moments.elemwise_fast2_all_inertian_values(eigen.values.data(),
                                                                     eigen.vectors.data(), window)
                        : moments.fourier_all_inertian_values(eigen.values.data(),
                                                              eigen.vectors.data(), window, c.nx,
                                                              c.ny, c.nz);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(m, 0);
    LiteralSettings s;
    // 0 for cell moments, 1 for the ball ones; the BALL test below sees kindOfMoments set to 1.
    s.kindOfMoments = cells ? 0 : 1;
    s.fixedCoefficients = c.fixed;
    s.dependenceType = c.type;
    s.lambda = 0.3f;
    SparseMatrix<float> literal(GridDims(c.nx, c.ny, c.nz));
    LiteralAssembly(literal, eigen.values.data(), eigen.vectors.data(), s);
    // Rows must agree in length, column order and value bit patterns, so any rounding difference
    // fails.
    for (int r = 1; r <= A.rows.total; ++r)
    {
      ASSERT_EQ(A.rows.data[r].length, literal.rows.data[r].length);
      for (int k = 1; k <= A.rows.data[r].length; ++k)
      {
        ASSERT_EQ(A.rows.data[r].columns[k], literal.rows.data[r].columns[k]);
        ASSERT_EQ(Bits(A.rows.data[r].values[k]), Bits(literal.rows.data[r].values[k]));
      }
    }
  }
}

TEST(FiniteVolumeDiscretization, BallWindowNeedsPowerOfTwoExtents)
{
  auto cube = cubes::Blobs(12, 16, 16, 1);
  SparseMatrix<float> A(GridDims(12, 16, 16));
  FV_3d27 fv(&A, 0);
  fv.SetGeometryType(BALL);
  fv.SetIntegrationSizeX(2);
  fv.SetIntegrationSizeY(2);
  fv.SetIntegrationSizeZ(2);
  const Discretized d = Discretize(fv, *cube);
  // X extent 12 is not a power of two, so the grid is refused.
  EXPECT_EQ(d.result, 6004);
  // kindOfMoments is already set although the call was refused.
  EXPECT_EQ(fv.kindOfMoments, 1);
}

TEST(FiniteVolumeDiscretization, CubeOfOtherSizesThanTheMatrixIsRefused)
{
  auto cube = cubes::Blobs(12, 12, 13, 1);
  SparseMatrix<float> A(GridDims(12, 12, 12));
  FV_3d27 fv(&A, 0);
  // The Z extent of 13 does not match the matrix's 12; this gives the same code as a grid too
  // small for its window.
  EXPECT_EQ(Discretize(fv, *cube).result, 8003);
}

TEST(FiniteVolumeDiscretization, AFilledMatrixIsReassembledAsAFreshOneAndARefusalLeavesItEmpty)
{
  const int n[3] = {12, 11, 13};
  auto image = cubes::Blobs(n[0], n[1], n[2], 31);
  auto other = cubes::Blobs(n[0], n[1], n[2], 32);
  // Assembled once into an unused matrix as the reference for every case below.
  SparseMatrix<float> fresh(GridDims(n[0], n[1], n[2]));
  FV_3d27 freshFv(&fresh, 0);
  ASSERT_EQ(Discretize(freshFv, *image).result, 0);

  // What the matrix held before: another image's operator, stray entries
  // (rows grown past their reserve), or nothing.
  enum class Before { OtherImage, StrayEntries, Empty };
  for (const Before before : {Before::OtherImage, Before::StrayEntries, Before::Empty})
  {
    SCOPED_TRACE(static_cast<int>(before));
    SparseMatrix<float> A(GridDims(n[0], n[1], n[2]));
    FV_3d27 fv(&A, 0);
    if (before == Before::OtherImage)
    {
      ASSERT_EQ(Discretize(fv, *other).result, 0);
    }
    if (before == Before::StrayEntries)
      for (int r = 1; r <= A.rows.total; r += 7)
        for (int k = 0; k < 30; ++k)
          A.Insert(r, 1 + (r + 13 * k) % A.rows.total, 1.0f + k);
    ASSERT_EQ(Discretize(fv, *image).result, 0);
    // maxColumn must match too, so it is rebuilt rather than kept from the earlier content.
    EXPECT_EQ(A.maxColumn, fresh.maxColumn);
    for (int r = 1; r <= A.rows.total; ++r)
    {
      ASSERT_EQ(A.rows.data[r].length, fresh.rows.data[r].length) << "row " << r;
      for (int k = 1; k <= A.rows.data[r].length; ++k)
      {
        ASSERT_EQ(A.rows.data[r].columns[k], fresh.rows.data[r].columns[k]);
        ASSERT_EQ(Bits(A.rows.data[r].values[k]), Bits(fresh.rows.data[r].values[k]));
      }
    }

    // 14 exceeds the Z extent of 13, so the next call is refused.
    fv.SetIntegrationSizeZ(14);
    ASSERT_EQ(Discretize(fv, *image).result, 8003);
    // After the refusal the matrix just filled holds no entries and maxColumn is zero.
    EXPECT_EQ(A.maxColumn, 0);
    int filled = 0;
    for (int r = 1; r <= A.rows.total; ++r)
      filled += A.rows.data[r].length != 0 ? 1 : 0;
    EXPECT_EQ(filled, 0);
  }
}
