/*
 * Tests the integrands that turn a voxel value and its coordinates into one summand of a moment,
 * and the Integration class that sums an integrand over a box or ball window of a cube. The
 * integrand tests check each g against hand products, bit for bit against the plane-at-once
 * evaluation, and the static focal point. The Integration tests share one 6 x 5 x 4 cube and cover
 * windows clipped at the cube's border, ball weights computed once and cached per radii, and the
 * status codes for windows or cubes of the wrong dimension and for weights that cannot be
 * allocated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MomentFixtures.h"
#include "diffusion/Integration.h"
#include "diffusion/MomentIntegrands.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(Integrants, EachGivesItsProductOfValueAndCoordinates)
{
  // Vector indices run from 1, so pos[1..3] hold x = 2, y = 5, z = 7.
  const Vector<int> pos = MakeVector<int>({2, 5, 7});
  // Value 3 at (2, 5, 7), the moments in their order q.
  const float expected[10] = {3.0f, 6.0f, 15.0f, 21.0f, 12.0f, 30.0f, 42.0f, 75.0f, 105.0f, 147.0f};
  MomentIntegrands moments;
  for (int q = 0; q < 10; ++q) {
    moments[q].prepare();
    EXPECT_EQ(moments[q].g(3.0f, pos), expected[q]) << q;
  }
  // The base integrand and the tensor base give 0 whatever the value, while the volume integrand
  // gives 1, so summing it counts the voxels of a window.
  EXPECT_EQ(Integrant().g(3.0f, pos), 0.0f);
  EXPECT_EQ(Inertian_tensor().g(3.0f, pos), 0.0f);
  EXPECT_EQ(VolumeIntegrant().g(3.0f, pos), 1.0f);
}

TEST(Integrants, SecondMomentsMultiplyInTheirOwnOrderInSinglePrecision)
{
  // (value * x) * x and (x * value) * y round differently from value * (x * x)
  // for values whose products are not exact in float.
  const float value = 0.1f;
  // 16777 · 0.1f is not exact in float, so multiplying in another order would change the last
  // bits.
  const Vector<int> pos = MakeVector<int>({16777, 3, 1});
  const float x = 16777.0f;
  EXPECT_TRUE(SameBits(Inertian_tensor11().g(value, pos), (value * x) * x));
  EXPECT_TRUE(SameBits(Inertian_tensor12().g(value, pos), (x * value) * 3.0f));
}

TEST(Integrants, APlaneEvaluatedAtOnceHasTheBitsOfEveryIntegrandPerVoxel)
{
  // Coordinates large enough that the products round, and values of every
  // kind: signed zeros, subnormals, huge, infinite and NaN.
  const float kinds[] = {0.1f, -0.0f, 0.0f, 1e-40f, -3.0e38f, 255.0f, 1.0f / 3.0f,
                         std::numeric_limits<float>::infinity(), std::nanf(""), -7.25f, 16777217.0f};
  // An x extent of 4099 is not a multiple of the 11 kinds, so each row starts at a different kind.
  const int nx = 4099, ny = 3, nz = 5;
  DataCube cube;
  ShapeCube(cube, nx, ny, nz);
  const long voxels = static_cast<long>(nx) * ny * nz;
  for (long v = 0; v < voxels; ++v)
    cube.data[v] = kinds[v % (sizeof kinds / sizeof kinds[0])];
  MomentIntegrands integrands;
  std::vector<float> values(10 * static_cast<std::size_t>(nx) * ny);
  float* planes[10];
  for (int q = 0; q < 10; ++q)
    planes[q] = values.data() + static_cast<std::size_t>(q) * nx * ny;
  Vector<int> pos(3);
  // The first and last plane are checked, so an offset of the plane index into the cube shows.
  for (const int z : {0, nz - 1})
  {
    integrands.EvaluatePlane(cube, z, planes);
    // Only pos[3] is set here; pos[1] and pos[2] are set per voxel below, as this Vector is
    // indexed from 1.
    pos[3] = z;
    long differ = 0;
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
      {
        pos[1] = x;
        pos[2] = y;
        // v indexes the plane; the cube index adds nx·ny·z for plane z.
        const long v = x + static_cast<long>(nx) * y;
        for (int q = 0; q < 10; ++q)
          differ += SameBits(planes[q][v], integrands[q].g(cube.data[v + static_cast<long>(nx) * ny * z], pos))
                        ? 0
                        : 1;
      }
    EXPECT_EQ(differ, 0) << "plane " << z;
  }
}

TEST(Integrants, FocalPointTakesTheThirdElementOnlyFromThreeElementPoints)
{
  Inertian_tensor::SetFocalPoint(MakeVector<float>({1.0f, 2.0f, 3.0f}));
  Inertian_tensor::SetFocalPoint(MakeVector<float>({4.0f, 5.0f, 6.0f, 7.0f}));
  // Components 1 and 2 come from the four-element point, but component 3 keeps the 3 of the
  // three-element call before, since the focal point is static state.
  EXPECT_EQ(Inertian_tensor::focal_point[1], 4.0f);
  EXPECT_EQ(Inertian_tensor::focal_point[2], 5.0f);
  EXPECT_EQ(Inertian_tensor::focal_point[3], 3.0f);
}

class IntegrationOfCube : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Each voxel holds 1 + x + 10·y + 100·z, so every value is distinct; (2, 3, 1) holds 133.
    ShapeCube(cube, 6, 5, 4);
    for (int z = 0; z < 4; ++z)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
          cube(x, y, z) = static_cast<float>(1 + x + 10 * y + 100 * z);
  }
  DataCube cube;
  VolumeIntegrant volume;
  MassIntegrant mass;
};

TEST_F(IntegrationOfCube, BoxWindowInsideTheCubeCountsItsVoxels)
{
  Integration integration(&cube, &volume);
  // Origin (1, 1, 1) and size 3 x 2 x 2 lie inside the cube: 12 voxels. The -1 start shows that
  // execute sets the sum rather than adding to it.
  Volume window(CUBE, 1, 1, 1, 3, 2, 2, 1.0, 1.0, 1.0);
  float sum = -1.0f;
  EXPECT_EQ(integration.execute(sum, window), 0);
  EXPECT_EQ(sum, 12.0f);
}

TEST_F(IntegrationOfCube, BoxWindowReachingOutsideSumsOnlyTheVoxelsInside)
{
  Integration integration(&cube, &mass);
  // Covers x, y, z in -1..0, of which only voxel (0, 0, 0) is in the cube.
  Volume corner(CUBE, -1, -1, -1, 2, 2, 2, 1.0, 1.0, 1.0);
  float sum = -1.0f;
  EXPECT_EQ(integration.execute(sum, corner), 0);
  EXPECT_EQ(sum, cube(0, 0, 0));
  // Covers 4..13, 3..12, 2..11, which the cube clips to x 4..5, y 3..4, z 2..3: eight voxels.
  Volume beyond(CUBE, 4, 3, 2, 10, 10, 10, 1.0, 1.0, 1.0);
  EXPECT_EQ(integration.execute(sum, beyond), 0);
  float expected = 0.0f;
  // Summed z outermost and x innermost, each value added to the running sum.
  for (int z = 2; z < 4; ++z)
    for (int y = 3; y < 5; ++y)
      for (int x = 4; x < 6; ++x)
        expected = cube(x, y, z) + expected;
  EXPECT_EQ(sum, expected);
}

TEST_F(IntegrationOfCube, IntegrandSeesZeroBasedVoxelCoordinates)
{
  Focal_point_z fz;
  Integration integration(&cube, &fz);
  // One voxel at (2, 3, 1): a z integrand with zero-based coordinates gives 133 · 1; with
  // coordinates from 1 it would give 266.
  Volume voxel(CUBE, 2, 3, 1, 1, 1, 1, 1.0, 1.0, 1.0);
  float sum = 0.0f;
  EXPECT_EQ(integration.execute(sum, voxel), 0);
  EXPECT_EQ(sum, 1.0f * cube(2, 3, 1));
}

TEST_F(IntegrationOfCube, BallWindowSumsWeightedValuesAndComputesItsWeightsOnce)
{
  Integration integration(&cube, &mass);
  // Centre (2, 2, 2), radii 1: voxels 1..3 on each axis, whose weights are indexed 0..2 from the
  // window's low corner.
  Volume ball = BallWindow(2, 2, 2, 1, 1, 1);
  float sum = 0.0f;
  CaptureStdout();
  EXPECT_EQ(integration.execute(sum, ball), 0);
  EXPECT_EQ(GetCapturedStdout(), "calculate weights for sphere integration...done\n");
  float expected = 0.0f;
  for (int z = 1; z <= 3; ++z)
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 3; ++x)
        expected = cube(x, y, z) * integration.weights(x - 1, y - 1, z - 1) + expected;
  EXPECT_EQ(sum, expected);

  // Same radii elsewhere: the cached weights serve, nothing is printed.
  Volume moved = BallWindow(0, 0, 0, 1, 1, 1);
  CaptureStdout();
  EXPECT_EQ(integration.execute(sum, moved), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  expected = 0.0f;
  for (int z = 0; z <= 1; ++z)
    for (int y = 0; y <= 1; ++y)
      for (int x = 0; x <= 1; ++x)
        expected = cube(x, y, z) * integration.weights(x + 1, y + 1, z + 1) + expected;
  EXPECT_EQ(sum, expected);

  // Other radii recompute; a changed depth alone does not.
  integration.SetBallItDepht(0);
  CaptureStdout();
  integration.execute(sum, moved);
  EXPECT_EQ(GetCapturedStdout(), "");
  // Radius 2 along x gives a weight cube 2·2 + 1 = 5 wide on its first axis.
  Volume wider = BallWindow(2, 2, 2, 2, 1, 1);
  CaptureStdout();
  integration.execute(sum, wider);
  EXPECT_EQ(GetCapturedStdout(), "calculate weights for sphere integration...done\n");
  EXPECT_EQ(integration.GetBallRadX(), 2);
  EXPECT_EQ(integration.weights.size[1], 5);
}

TEST_F(IntegrationOfCube, BallOfRadiusZeroWeighsNothing)
{
  Integration integration(&cube, &mass);
  // Radii 0: the sum is reset from -1 to 0, so the centre voxel adds nothing.
  Volume ball = BallWindow(2, 2, 2, 0, 0, 0);
  float sum = -1.0f;
  CaptureStdout();
  EXPECT_EQ(integration.execute(sum, ball), 0);
  GetCapturedStdout();
  EXPECT_EQ(sum, 0.0f);
}

TEST_F(IntegrationOfCube, WindowOfAnotherDimensionIsRefusedAndLeavesTheSumAlone)
{
  Integration integration(&cube, &mass);
  // A two-dimensional window against the three-dimensional cube: both entry points return 4004
  // before touching the sum.
  Volume flat(CUBE, 0, 0, 3, 3, 1.0, 1.0);
  float sum = 42.0f;
  EXPECT_EQ(integration.execute(sum, flat), 4004);
  EXPECT_EQ(sum, 42.0f);
  EXPECT_EQ(integration.execute3d(sum, flat), 4004);
  EXPECT_EQ(sum, 42.0f);
}

TEST_F(IntegrationOfCube, CubeOfNeitherTwoNorThreeDimensionsIsRefused)
{
  // A one-dimensional cube returns 4003, and unlike the 4004 case the sum has already been set to
  // 0.
  DataCube line(1);
  Volume window(1);
  Integration onLine(&line, &mass);
  float sum = 42.0f;
  EXPECT_EQ(onLine.execute(sum, window), 4003);
  EXPECT_EQ(sum, 0.0f);
}

TEST_F(IntegrationOfCube, BallWhoseWeightsCannotBeAllocatedIsRefusedInsteadOfFilledThroughNull)
{
  // 2001^3 weights exceed what a cube can address: reported, never used.
  Integration integration(&cube, &mass);
  // Radii 1000 make 2001 per axis, about 8.0e9 weights; the call returns 1003, forgets the cached
  // radii and leaves the weights unallocated.
  Volume ball = BallWindow(2, 2, 2, 1000, 1000, 1000);
  float sum = 42.0f;
  CaptureStdout();
  EXPECT_EQ(integration.execute(sum, ball), 1003);
  GetCapturedStdout();
  EXPECT_EQ(integration.GetBallRadSet(), 0);
  EXPECT_EQ(integration.weights.data, nullptr);
  // The next ball computes its weights afresh.
  Volume small = BallWindow(2, 2, 2, 1, 1, 1);
  CaptureStdout();
  EXPECT_EQ(integration.execute(sum, small), 0);
  GetCapturedStdout();
  EXPECT_EQ(integration.GetBallRadSet(), 1);
}

TEST(Integration2d, BoxAndCircleWindowsSumOverAPlane)
{
  DataCube plane(2);
  // A 5 x 4 plane of values x + 10·y.
  plane.SetCubeSizeAndSpaceing(MakeVector<int>({5, 4}), MakeVector<double>({1.0, 1.0}));
  plane.MallocCube();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      plane(x, y) = static_cast<float>(x + 10 * y);
  MassIntegrant mass;
  Integration integration(&plane, &mass);
  // Origin (-1, 1) and size 3 x 2 cover x -1..1 and y 1..2; the plane clips x to 0..1, leaving
  // four pixels.
  Volume box(CUBE, -1, 1, 3, 2, 1.0, 1.0);
  float sum = 0.0f;
  EXPECT_EQ(integration.execute(sum, box), 0);
  EXPECT_EQ(sum, plane(0, 1) + plane(1, 1) + plane(0, 2) + plane(1, 2));

  // Centre (2, 2), radius 1: pixels 1..3 on both axes, weights indexed from (1, 1). The
  // two-dimensional message lacks the "...done" of the sphere.
  Volume circle(BALL, 2, 2, 1, 1, 1.0, 1.0);
  CaptureStdout();
  EXPECT_EQ(integration.execute(sum, circle), 0);
  EXPECT_EQ(GetCapturedStdout(), "calculate weights for circle integration\n");
  // Unit circle: the centre whole, edge and corner pixels in part.
  EXPECT_EQ(integration.weights(1, 1), 1.0f);
  EXPECT_GT(integration.weights(0, 1), 0.0f);
  EXPECT_LT(integration.weights(0, 1), 1.0f);
  EXPECT_EQ(integration.weights(0, 1), integration.weights(1, 0));
  EXPECT_LT(integration.weights(0, 0), integration.weights(0, 1));
  float expected = 0.0f;
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x)
      expected = plane(x, y) * integration.weights(x - 1, y - 1) + expected;
  EXPECT_EQ(sum, expected);
}

}  // namespace
