#include <gtest/gtest.h>

#include <cstdlib>

#include "MomentFixtures.h"
#include "diffusion/Integration.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Number of coordinates of (x, y, z) that differ from the centre (1, 1, 1).
int Offsets(int x, int y, int z) { return (x != 1) + (y != 1) + (z != 1); }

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
  const float byOffsets[4] = {1.0f, 0.40234375f, 0.064453125f, 0.00390625f};
  float total = 0.0f;
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(integration.weights(x, y, z), byOffsets[Offsets(x, y, z)]) << x << y << z;
        total += integration.weights(x, y, z);
      }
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
  const long n = 13L * 11 * 9;
  for (long i = 0; i < n; ++i)
    total += integration.weights.data[i];
  const double exact = 4.0 / 3.0 * 3.14159265358979 * 6 * 5 * 4;
  EXPECT_NEAR(total, exact, 0.01 * exact);
  // Symmetric under reflection through the centre.
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 13; ++x)
        EXPECT_EQ(integration.weights(x, y, z), integration.weights(12 - x, 10 - y, 8 - z));
}

}  // namespace
