/*
 * Tests Integration's ball weights. computeBallWeights3d fills a window with the fraction of each
 * voxel that lies inside an ellipsoid. calculate_locale_volume finds that fraction for one box by
 * recursive subdivision. The tests cover known fractions for the unit ball, the case without
 * refinement, boxes wholly inside or outside, a total near the ellipsoid's volume with point
 * symmetry, and bit-for-bit agreement with LiteralLocalVolume.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "MomentFixtures.h"
#include "diffusion/Integration.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The local volume as written out for three axes: the reference for the
// bits of the library's form for any number of axes.
float LiteralLocalVolume(float cx, float cy, float cz, float rx, float ry, float rz, float vol,
                         float x0, float x1, float y0, float y1, float z0, float z1, int depth, int n)
{
  // One axis's share of the ellipsoid equation; a corner lies inside when the three shares sum to
  // at most 1.
  auto term = [](float f, float c, float r) { return ((f - c) * (f - c)) / (r * r); };
  const float tx[2] = {term(x0, cx, rx), term(x1, cx, rx)};
  const float ty[2] = {term(y0, cy, ry), term(y1, cy, ry)};
  const float tz[2] = {term(z0, cz, rz), term(z1, cz, rz)};
  int inside = 0;
  // All eight corners are tested, with the sum grouped as written, because the comparison is
  // bit-exact and float addition depends on grouping.
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        inside += (tx[a] + ty[b]) + tz[c] <= 1.0f;
  if (inside == 8)
    return vol;
  if (inside == 0)
    return 0.0f;
  // A cut box with no depth left counts half its volume; with a refinement below 1 it counts
  // nothing.
  if (depth == 0)
    return vol * 0.5f;
  if (n < 1)
    return 0.0f;
  // Edge lengths are computed in double and rounded once to float; each sub-box gets vol / n^3, so
  // n = 3 splits a volume of 1 into 27 parts.
  const float hx = static_cast<float>(std::fabs(static_cast<double>(x1) - x0) / n);
  const float hy = static_cast<float>(std::fabs(static_cast<double>(y1) - y0) / n);
  const float hz = static_cast<float>(std::fabs(static_cast<double>(z1) - z0) / n);
  const float sub = static_cast<float>(static_cast<double>(vol) / (n * n * n));
  float sum = 0.0f;
  // Kept as (x0 - hx) + hx rather than x0, since its float rounding can differ and the weights are
  // compared bit for bit.
  float lx = (x0 - hx) + hx;
  // Each coordinate advances by repeated addition of h, so rounding accumulates across the
  // sub-boxes exactly as in the form being matched.
  for (int i = 0; i < n; ++i, lx = lx + hx) {
    float ly = (y0 - hy) + hy;
    for (int j = 0; j < n; ++j, ly = ly + hy) {
      float lz = (z0 - hz) + hz;
      for (int k = 0; k < n; ++k, lz = lz + hz)
        sum = sum + LiteralLocalVolume(cx, cy, cz, rx, ry, rz, sub, lx, lx + hx, ly, ly + hy, lz,
                                       lz + hz, depth - 1, n);
    }
  }
  return sum;
}

// Number of coordinates of (x, y, z) that differ from the centre (1, 1, 1).
int Offsets(int x, int y, int z) { return (x != 1) + (y != 1) + (z != 1); }

// Weights of the unit ball centred at the origin; the captured output is discarded.
void ComputeUnitBall(Integration& integration)
{
  Volume ball = BallWindow(0, 0, 0, 1, 1, 1);
  CaptureStdout();
  ASSERT_EQ(integration.computeBallWeights3d(ball), 0);
  GetCapturedStdout();
}

TEST(BallWeights, UnitBallResolvedThreeLevelsDeepHasItsKnownVoxelFractions)
{
  Integration integration;
  ComputeUnitBall(integration);
  ASSERT_EQ(integration.weights.size[1], 3);
  ASSERT_EQ(integration.weights.geometryType, BALL);
  // Indexed by how many coordinates differ from the centre: centre, face, edge and corner voxels.
  const float byOffsets[4] = {1.0f, 0.40234375f, 0.064453125f, 0.00390625f};
  float total = 0.0f;
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(integration.weights(x, y, z), byOffsets[Offsets(x, y, z)]) << x << y << z;
        total += integration.weights(x, y, z);
      }
  // 1 + 6 * 0.40234375 + 12 * 0.064453125 + 8 * 0.00390625 = 4.21875.
  EXPECT_EQ(total, 4.21875f);
  EXPECT_EQ(integration.GetBallRadSet(), 1);
}

TEST(BallWeights, WithoutRefinementEveryCutVoxelCountsHalf)
{
  Integration integration;
  integration.SetBallItDepht(0);
  ComputeUnitBall(integration);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(integration.weights(x, y, z), Offsets(x, y, z) == 0 ? 1.0f : 0.5f);
}

TEST(BallWeights, LocalVolumeOfBoxesWhollyInsideOrOutsideIsExact)
{
  Integration integration;
  // Corners on the surface count as inside.
  EXPECT_EQ(integration.calculate_locale_volume(0, 0, 0, 1, 1, 1, 8.0f, -1, 0, 0, 0, 0, 0, 3, 2), 8.0f);
  // The box from 2 to 3 on every axis lies wholly outside the unit ball.
  EXPECT_EQ(integration.calculate_locale_volume(0, 0, 0, 1, 1, 1, 8.0f, 2, 3, 2, 3, 2, 3, 3, 2), 0.0f);
  // A cut box with a refinement below 1 counts nothing.
  EXPECT_EQ(integration.calculate_locale_volume(0, 0, 0, 1, 1, 1, 1.0f, 0.5f, 1.5f, -0.5f, 0.5f, -0.5f, 0.5f, 3, 0), 0.0f);
  EXPECT_EQ(integration.calculate_locale_volume(0, 0, 1, 1, 1.0f, 0.5f, 1.5f, 1.5f, 2.5f, 3, 2), 0.0f);
}

TEST(BallWeights, LargeBallWeightsApproachTheEllipsoidVolume)
{
  Integration integration;
  Volume ball = BallWindow(0, 0, 0, 6, 5, 4);
  CaptureStdout();
  ASSERT_EQ(integration.computeBallWeights3d(ball), 0);
  GetCapturedStdout();
  double total = 0.0;
  // The window is 2r + 1 voxels per axis: 13 x 11 x 9 for radii 6, 5 and 4.
  const long n = 13L * 11 * 9;
  for (long i = 0; i < n; ++i)
    total += integration.weights.data[i];
  // 4/3 pi * 6 * 5 * 4, about 502.65; the summed weights must come within 1 percent.
  const double exact = 4.0 / 3.0 * 3.14159265358979 * 6 * 5 * 4;
  EXPECT_NEAR(total, exact, 0.01 * exact);
  // Symmetric under reflection through the centre.
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 13; ++x)
        EXPECT_EQ(integration.weights(x, y, z), integration.weights(12 - x, 10 - y, 8 - z));
}

TEST(BallWeights, EveryWeightHasTheBitsOfTheLocalVolumeWrittenOutPerAxis)
{
  Integration integration;
  integration.SetBallRefinement(3);
  Volume ball = BallWindow(7, -2, 30, 3, 5, 4);
  CaptureStdout();
  ASSERT_EQ(integration.computeBallWeights3d(ball), 0);
  GetCapturedStdout();
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 7; ++x) {
        // Voxel 0 sits at centre minus radius: 7 - 3 = 4, -2 - 5 = -7 and 30 - 4 = 26.
        const float fx = 4.0f + x, fy = -7.0f + y, fz = 26.0f + z;
        // Each voxel is the unit box around its centre, with volume 1, depth 3 and the refinement
        // of 3 set above.
        const float expected = LiteralLocalVolume(7, -2, 30, 3, 5, 4, 1.0f, fx - 0.5f, fx + 0.5f,
                                                  fy - 0.5f, fy + 0.5f, fz - 0.5f, fz + 0.5f, 3, 3);
        ASSERT_TRUE(SameBits(integration.weights(x, y, z), expected)) << x << " " << y << " " << z;
      }
}

}  // namespace
