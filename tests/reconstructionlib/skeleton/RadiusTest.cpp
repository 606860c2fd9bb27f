#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"
#include "reconstructionlib/skeleton/GrowingBall.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"
#include "tests/reconstructionlib/LiteralBallRadius.h"

namespace {

using fixtures::Ints;

// A zero cube of n voxels on a side with the spacing given, and compartments
// over it.
class Volume3
{
public:
  Volume3(int nx, int ny, int nz, double sx, double sy, double sz) : cube(3)
  {
    Vector<double> spacing(3);
    spacing[1] = sx;
    spacing[2] = sy;
    spacing[3] = sz;
    cube.SetCubeSizeAndSpaceing(Ints(nx, ny, nz), spacing);
    cube.MallocCube();
  }
  Volume3(int n, double s) : Volume3(n, n, n, s, s, s) {}

  void Set(int x, int y, int z, float v = 255.0f) { cube.SetData(x, y, z, v); }
  // Every voxel of the box from (x0, y0, z0) to (x1, y1, z1), ends included.
  void Fill(int x0, int y0, int z0, int x1, int y1, int z1, float v = 255.0f)
  {
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        for (int z = z0; z <= z1; ++z)
          Set(x, y, z, v);
  }

  Compartment& Voxel(int x, int y, int z) { return Box(Ints(x, y, z), Ints(1, 1, 1)); }
  Compartment& Box(const Vector<int>& start, const Vector<int>& size)
  {
    comps.push_back(std::make_unique<Compartment>(&cube, 1, start, size, nullptr, -1));
    return *comps.back();
  }

  DataCube cube;

private:
  std::vector<std::unique_ptr<Compartment>> comps;
};

using literal::WholeBallRadius;

TEST(GrowingBall, WorkedCases)
{
  struct Case
  {
    const char* name;
    double spacing;
    void (*paint)(Volume3&);
    double expected;
  };
  const Case cases[] = {
    {"single voxel", 0.36, [](Volume3& v) { v.Set(10, 10, 10); }, 0.18},
    {"3x3x3 block", 0.36, [](Volume3& v) { v.Fill(9, 9, 9, 11, 11, 11); },
     0.36 * std::sqrt(3.0)},
    {"plus-shaped cross", 1.0,
     [](Volume3& v) {
       v.Fill(9, 10, 10, 11, 10, 10);
       v.Fill(10, 9, 10, 10, 11, 10);
       v.Fill(10, 10, 9, 10, 10, 11);
     },
     1.0},
    {"background centre", 0.36, [](Volume3& v) { v.Fill(9, 9, 9, 11, 11, 11, 0.0f); v.Set(9, 9, 9); },
     0.0},
    {"voxel just below the threshold", 0.36, [](Volume3& v) { v.Set(10, 10, 10, 99.9f); }, 0.0},
    {"voxel at the threshold", 0.36, [](Volume3& v) { v.Set(10, 10, 10, 100.0f); }, 0.18},
  };
  for (const Case& c : cases) {
    Volume3 v(21, c.spacing);
    c.paint(v);
    EXPECT_NEAR(v.Voxel(10, 10, 10).CalculateRadius(100.0, 1), c.expected, 1e-12) << c.name;
  }
}

TEST(GrowingBall, CentreOfABoxIsStartPlusHalfSize)
{
  Volume3 v(21, 0.36);
  v.Set(12, 12, 12);
  EXPECT_DOUBLE_EQ(v.Box(Ints(10, 10, 10), Ints(4, 4, 4)).CalculateRadius(100.0, 1), 0.18);
  EXPECT_DOUBLE_EQ(v.Box(Ints(10, 10, 10), Ints(3, 3, 3)).CalculateRadius(100.0, 1), 0.0);
}

TEST(GrowingBall, ForegroundUpToTheCubeBorderStopsThere)
{
  // Positions outside the cube are background.
  Volume3 v(5, 1.0);
  v.Fill(0, 0, 0, 4, 4, 4);
  EXPECT_DOUBLE_EQ(v.Voxel(2, 2, 2).CalculateRadius(100.0, 1), 2.0);
  EXPECT_DOUBLE_EQ(v.Voxel(0, 2, 2).CalculateRadius(100.0, 1), 0.5);
}

// Mended fault: a region foreground in every ball used to give minHalf.
TEST(GrowingBall, AllHundredBallsForegroundGiveLastCompleteBallNotMinHalf)
{
  for (double s : {0.36, 1.0}) {
    Volume3 v(199, s);
    v.Fill(0, 0, 0, 198, 198, 198);
    Compartment& centre = v.Voxel(99, 99, 99);
    // Ball 99: the whole cube of offsets with spacing 0.36, the sphere with 1.
    const double expected = s < 0.5 ? v.cube.DCNorm(99, 99, 99) : 99.0;
    EXPECT_DOUBLE_EQ(centre.CalculateRadius(100.0, 1), expected) << s;
  }
}

TEST(GrowingBall, OtherMethodIsReportedAndGrowingBallUsed)
{
  Volume3 v(21, 0.36);
  v.Fill(9, 9, 9, 11, 11, 11);
  Compartment& c = v.Voxel(10, 10, 10);
  testing::internal::CaptureStderr();
  const double r = c.CalculateRadius(100.0, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Wrong parameter, calculate radius with method (1)");
  EXPECT_DOUBLE_EQ(r, c.BigestBallAroundBeginningWithSmallBall(100.0));
}

// Foreground blobs of random extent and holes, centres anywhere in the cube
// (balls run over its border), random box sizes and both thresholds.
TEST(GrowingBall, ShellScanEqualsWholeBallScanOnRandomFixtures)
{
  std::mt19937 random(20240611);
  const double spacings[][3] = {{0.36, 0.36, 0.36}, {1.0, 1.0, 1.0}, {0.36, 0.7, 1.3}};
  for (const auto& s : spacings)
    for (int round = 0; round < 150; ++round) {
      const int n = 24;
      Volume3 v(n, n, n, s[0], s[1], s[2]);
      std::uniform_int_distribution<int> position(0, n - 1);
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      const int cx = position(random), cy = position(random), cz = position(random);
      const double reach = 9.0 * unit(random);
      const double holes = unit(random) < 0.5 ? 0.0 : 0.01;
      const double weights[3] = {0.5 + unit(random), 0.5 + unit(random), 0.5 + unit(random)};
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
          for (int z = 0; z < n; ++z) {
            const double d = std::sqrt(std::pow((x - cx) * weights[0], 2) +
                                       std::pow((y - cy) * weights[1], 2) +
                                       std::pow((z - cz) * weights[2], 2));
            float value = d <= reach ? 255.0f : 0.0f;
            if (unit(random) < holes)
              value = static_cast<float>(255.0 * unit(random));
            v.Set(x, y, z, value);
          }
      std::uniform_int_distribution<int> extent(1, 3);
      Compartment& c = v.Box(Ints(cx - 1, cy - 1, cz - 1),
                             Ints(extent(random), extent(random), extent(random)));
      for (double threshold : {100.0, 0.05}) {
        const double expected = WholeBallRadius(c, threshold);
        ASSERT_EQ(c.CalculateRadius(threshold, 1), expected)
            << "spacing " << s[0] << "," << s[1] << "," << s[2] << " round " << round
            << " threshold " << threshold;
      }
    }
}

// Measurements along a wandering path of neighbours (with a jump now and
// then, and the threshold changing) that start from what the one before
// found give every radius the plain measurement gives.
TEST(GrowingBall, WalkStartingFromThePreviousBallGivesThePlainRadii)
{
  std::mt19937 random(20261214);
  const double spacings[][3] = {{0.36, 0.36, 0.36}, {1.0, 1.0, 1.0}, {0.36, 0.7, 1.3}};
  for (const auto& s : spacings)
    for (int round = 0; round < 20; ++round) {
      const int n = 28;
      Volume3 v(n, n, n, s[0], s[1], s[2]);
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      // A tube along x whose width changes, with a few holes.
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
          for (int z = 0; z < n; ++z) {
            const double reach = 3.0 + 6.0 * std::fabs(std::sin(0.25 * x + round));
            const double d = std::hypot(y - n / 2, z - n / 2);
            v.Set(x, y, z, d <= reach && unit(random) > 0.002 ? 255.0f : 0.0f);
          }
      // Steps of up to three voxels: path compartments need not touch.
      std::uniform_int_distribution<int> step(-3, 3), position(0, n - 1);
      GrowingBallHint hint;
      int x = 1, y = n / 2, z = n / 2;
      for (int i = 0; i < 80; ++i) {
        if (unit(random) < 0.05) {
          x = position(random);
          y = position(random);
          z = position(random);
        } else {
          x = std::clamp(x + step(random), 0, n - 1);
          y = std::clamp(y + step(random), 0, n - 1);
          z = std::clamp(z + step(random), 0, n - 1);
        }
        const double threshold = unit(random) < 0.1 ? 0.05 : 100.0;
        Compartment& c = v.Voxel(x, y, z);
        const double plain = c.CalculateRadius(threshold, 1);
        ASSERT_EQ(GrowingBallRadius(c, threshold, hint), plain)
            << "spacing " << s[0] << "," << s[1] << "," << s[2] << " round " << round
            << " step " << i << " at " << x << "," << y << "," << z;
      }
    }
}

TEST(ShrinkingBall, StartsBelowTheNearestAxisBackgroundAndShrinksToAFullBall)
{
  // Foreground runs of 5 along +x, 3 along +y and 7 along +z from the centre
  // (the ends are background), inside a box reaching as far the other way.
  Volume3 v(31, 1.0);
  v.Fill(10, 12, 8, 19, 17, 21);
  Compartment& c = v.Voxel(15, 15, 15);
  // d = 3; balls 4 and 3 reach y = 18, ball 2 is all foreground.
  EXPECT_DOUBLE_EQ(c.CalculateRadius(100.0, 2), 2.0);
  EXPECT_DOUBLE_EQ(c.CalculateRadius(100.0, 1), 2.0);
}

TEST(ShrinkingBall, BackgroundCentreAndSingleVoxelGiveZero)
{
  Volume3 v(11, 0.36);
  v.Set(5, 5, 5);
  EXPECT_DOUBLE_EQ(v.Voxel(4, 4, 4).BigestBallAroundBeginningWithHugeBall(100.0), 0.0);
  EXPECT_DOUBLE_EQ(v.Voxel(5, 5, 5).BigestBallAroundBeginningWithHugeBall(100.0), 0.0);
}

// Mended fault: the starting radius was unsettled when no axis met background.
TEST(ShrinkingBall, WithoutAnyAxisBoundStartsFromRadiusHundred)
{
  Volume3 v(201, 1.0);
  v.Fill(0, 0, 0, 200, 200, 200);
  EXPECT_DOUBLE_EQ(v.Voxel(100, 100, 100).BigestBallAroundBeginningWithHugeBall(100.0), 100.0);
}

// Radius measurement along the graph, on a cube of spacing 0.36 where a
// single foreground voxel has radius 0.18 and the centre of a 3x3x3 block
// 0.36 * sqrt(3).
class MeasuredGraph : public ::testing::Test
{
protected:
  MeasuredGraph() : v(40, 0.36)
  {
    v.Fill(19, 9, 9, 21, 11, 11);
    for (int x : {5, 7, 9, 11, 13})
      v.Set(x, 10, 10);
  }

  Compartment* Single(int x) { return &v.Voxel(x, 10, 10); }
  Compartment* Block() { return &v.Voxel(20, 10, 10); }
  Compartment* Empty() { return &v.Voxel(30, 30, 30); }

  static std::vector<double> Radii(const Structure& s) { return {s.radii.begin(), s.radii.end()}; }

  Volume3 v;
  const double single = 0.18;
  const double block = v.cube.DCNorm(1, 1, 1);
};

TEST_F(MeasuredGraph, EachStructureGetsOneRadiusPerPathCompartmentThenItsEnd)
{
  Cellbody body;
  body.compartment = Block();
  Link root;
  root.compartment = Block();
  body.distalLink = &root;
  root.proximalStructure = &body;
  Dendrite trunk;
  trunk.proximalLink = &root;
  trunk.geometricComps = {Single(5), Empty()};
  Link fork;
  fork.compartment = Block();
  trunk.distalLink = &fork;
  fork.proximalStructure = &trunk;
  Button tip;
  tip.proximalLink = &fork;
  tip.geometricComps = {Single(7), Single(9), Empty()};
  tip.compartment = Single(11);
  Button side;
  side.proximalLink = &fork;
  side.compartment = Empty();
  root.distalStructures = {&trunk};
  fork.distalStructures = {&tip, &side};

  EXPECT_EQ(body.measureRadii(100.0), 0);

  EXPECT_EQ(Radii(body), std::vector<double>{block});
  // The dendrite ends at its distal branch point.
  EXPECT_EQ(trunk.compartment, fork.compartment);
  EXPECT_EQ(Radii(trunk), (std::vector<double>{single, 0.0, block}));
  EXPECT_EQ(Radii(tip), (std::vector<double>{single, single, 0.0, single}));
  EXPECT_EQ(Radii(side), std::vector<double>{0.0});

  // A second pass appends a second set.
  EXPECT_EQ(fork.measureRadii(100.0), 0);
  EXPECT_EQ(Radii(tip), (std::vector<double>{single, single, 0.0, single, single, single, 0.0,
                                             single}));
  EXPECT_EQ(Radii(side).size(), 2u);
  EXPECT_EQ(Radii(trunk).size(), 3u);
  EXPECT_EQ(Radii(body).size(), 1u);
}

TEST_F(MeasuredGraph, ThresholdDecidesTheForeground)
{
  v.Set(13, 10, 10, 50.0f);
  Button b;
  b.compartment = Single(13);
  b.measureRadii(100.0);
  b.measureRadii(0.05);
  EXPECT_EQ(Radii(b), (std::vector<double>{0.0, single}));
}

// A graph without compartments (as the loader makes) is passed over instead of
// dereferencing null; the HOC writer then reports the structures as incomplete.
TEST_F(MeasuredGraph, MissingCompartmentsGetNoRadiusInsteadOfCrashing)
{
  Cellbody body;
  Link root;
  body.distalLink = &root;
  Dendrite noDistalLink;
  noDistalLink.geometricComps = {Single(5), nullptr};
  Dendrite emptyLink;
  Link fork;
  emptyLink.distalLink = &fork;
  root.distalStructures = {&noDistalLink, &emptyLink};

  EXPECT_EQ(body.measureRadii(100.0), 0);
  EXPECT_TRUE(body.radii.empty());
  EXPECT_EQ(Radii(noDistalLink), std::vector<double>{single});
  EXPECT_TRUE(emptyLink.radii.empty());
}

}  // namespace
