#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/skeleton/GrowingBall.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"
#include "tests/reconstructionlib/LiteralBallRadius.h"

namespace {

using fixtures::Ints;

// A background image of n voxels on a side with spacing s on every axis, or
// (sx, sy, sz), of Pixel voxels.
template <class Pixel = unsigned char>
InputImagePointer MakeImage(unsigned n, double sx, double sy, double sz)
{
  using Image = itk::Image<Pixel, 3>;
  auto image = Image::New();
  typename Image::RegionType region;
  region.SetSize(typename Image::SizeType{{n, n, n}});
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(0);
  InputImage::SpacingType spacing;
  spacing[0] = sx;
  spacing[1] = sy;
  spacing[2] = sz;
  image->SetSpacing(spacing);
  return InputImage::Wrap(image.GetPointer());
}

InputImagePointer MakeImage(unsigned n, double s) { return MakeImage(n, s, s, s); }

void Set(const InputImagePointer& image, long x, long y, long z, std::uint8_t v = 255)
{
  image->Set(image->Offset(x, y, z), v);
}

std::unique_ptr<Compartment> Voxel(const InputImagePointer& image, int x, int y, int z)
{
  return std::make_unique<Compartment>(image, 1, Ints(x, y, z), Ints(1, 1, 1), nullptr, -1);
}

using literal::WholeBallRadius;

TEST(GrowingBallOnImage, BlockRadiusIsTheSinglePrecisionNormOfTheCorner)
{
  InputImagePointer image = MakeImage(9, 0.36);
  for (int x = 3; x <= 5; ++x)
    for (int y = 3; y <= 5; ++y)
      for (int z = 3; z <= 5; ++z)
        Set(image, x, y, z);
  Set(image, 1, 1, 1, 1);  // any non-zero value under the threshold is background
  auto centre = Voxel(image, 4, 4, 4);
  EXPECT_EQ(centre->CalculateRadius(100.0, 1), static_cast<double>(centre->OldDCNorm(1, 1, 1)));
  EXPECT_NEAR(centre->CalculateRadius(100.0, 1), 0.623538, 1e-6);
  EXPECT_DOUBLE_EQ(Voxel(image, 3, 3, 3)->CalculateRadius(100.0, 1), 0.18);
  EXPECT_DOUBLE_EQ(Voxel(image, 1, 1, 1)->CalculateRadius(100.0, 1), 0.0);
  EXPECT_DOUBLE_EQ(Voxel(image, 1, 1, 1)->CalculateRadius(0.05, 1), 0.18);
}

TEST(GrowingBallOnImage, BallReachingTheImageBorderReportsTheOneOutOfRangeRead)
{
  InputImagePointer image = MakeImage(4, 0.36);
  Set(image, 0, 0, 0);
  auto corner = Voxel(image, 0, 0, 0);
  testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(corner->CalculateRadius(100.0, 1), 0.18);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages.find("Compartment::OldDataCubeAccess::Access without a valid range!"), 0u);
  EXPECT_NE(messages.find("x,y,z=4294967295,4294967295,4294967295\n"), std::string::npos);
  const std::string::size_type first = messages.find("Access without");
  EXPECT_EQ(messages.find("Access without", first + 1), std::string::npos);
}

// A ball of foreground around (cx, cy, cz) reaching up to `reach` voxels,
// with a few holes; the centre's radius by the library and by the whole-ball
// scan, with their messages, must agree.
void ExpectShellScanEqualsWholeBallScan(const InputImagePointer& image, unsigned n,
                                        std::mt19937& random, const std::string& what)
{
  std::uniform_int_distribution<int> position(0, n - 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int cx = position(random), cy = position(random), cz = position(random);
  const double reach = 0.6 * n * unit(random);
  for (int x = 0; x < int(n); ++x)
    for (int y = 0; y < int(n); ++y)
      for (int z = 0; z < int(n); ++z) {
        const double d =
            std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz)));
        Set(image, x, y, z, d <= reach && unit(random) > 0.005 ? 255 : 0);
      }
  auto c = Voxel(image, cx, cy, cz);
  for (double threshold : {100.0, 0.05}) {
    testing::internal::CaptureStderr();
    const double expected = WholeBallRadius(*c, threshold);
    const std::string expectedMessages = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const double radius = c->CalculateRadius(threshold, 1);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(radius, expected) << what << " centre " << cx << "," << cy << "," << cz;
    ASSERT_EQ(messages, expectedMessages) << what;
  }
}

// The same results and the same out-of-range reports as the whole-ball scan,
// for balls inside the image and reaching out of it. The images take turns,
// so a radius measured with one spacing follows one measured with another.
TEST(GrowingBallOnImage, ShellScanEqualsWholeBallScanWithItsMessages)
{
  struct Case
  {
    const char* name;
    InputImagePointer image;
  };
  const unsigned n = 16;
  const Case cases[] = {
      {"bytes, spacing 0.36", MakeImage(n, 0.36)},
      {"bytes, spacing 1", MakeImage(n, 1.0)},
      {"bytes, spacing 0.3 0.3 0.9", MakeImage(n, 0.3, 0.3, 0.9)},
      {"16-bit voxels, spacing 1.1 0.7 0.5", MakeImage<unsigned short>(n, 1.1, 0.7, 0.5)},
      {"32-bit voxels, spacing 0.36", MakeImage<unsigned int>(n, 0.36, 0.36, 0.36)},
  };
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round)
    for (const Case& c : cases)
      ExpectShellScanEqualsWholeBallScan(c.image, n, random,
                                         std::string(c.name) + " round " + std::to_string(round));
}

// Measurements along a path of neighbours that start from what the one
// before found give the plain radii and the plain out-of-range reports, also
// where the balls reach the image border and where the image changes.
TEST(GrowingBallOnImage, WalkStartingFromThePreviousBallGivesThePlainRadiiAndReports)
{
  const unsigned n = 18;
  InputImagePointer images[] = {MakeImage(n, 0.36), MakeImage<unsigned short>(n, 1.1, 0.7, 0.5)};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const InputImagePointer& image : images)
    for (unsigned x = 0; x < n; ++x)
      for (unsigned y = 0; y < n; ++y)
        for (unsigned z = 0; z < n; ++z)
          Set(image, x, y, z, std::hypot(double(y) - 9, double(z) - 9) <= 2.0 + 0.5 * x &&
                                      unit(random) > 0.003
                                  ? 255
                                  : 0);
  std::uniform_int_distribution<int> step(-2, 2);
  GrowingBallHint hint;
  int x = 0, y = 9, z = 9;
  for (int i = 0; i < 400; ++i) {
    const InputImagePointer& image = images[(i / 100) % 2];
    x = std::clamp(x + (unit(random) < 0.7 ? 1 : step(random)), 0, int(n) - 1);
    y = std::clamp(y + step(random), 0, int(n) - 1);
    z = std::clamp(z + step(random), 0, int(n) - 1);
    if (x == int(n) - 1)
      x = 0;
    auto c = Voxel(image, x, y, z);
    testing::internal::CaptureStderr();
    const double plain = c->CalculateRadius(100.0, 1);
    const std::string plainMessages = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const double radius = GrowingBallRadius(*c, 100.0, hint);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(radius, plain) << "step " << i << " at " << x << "," << y << "," << z;
    ASSERT_EQ(messages, plainMessages) << "step " << i;
  }
}

// A big all-foreground image: every ball lies inside it, so the buffer is read
// directly up to the largest radius.
TEST(GrowingBallOnImage, BallsWhollyInsideTheImageGiveTheWholeBallScansRadius)
{
  InputImagePointer image = MakeImage(23, 0.5, 0.5, 1.5);
  for (int x = 0; x < 23; ++x)
    for (int y = 0; y < 23; ++y)
      for (int z = 0; z < 23; ++z)
        Set(image, x, y, z, (x - 11) * (x - 11) + (y - 11) * (y - 11) < 100 ? 200 : 1);
  auto c = Voxel(image, 11, 11, 11);
  EXPECT_EQ(c->CalculateRadius(100.0, 1), WholeBallRadius(*c, 100.0));
  EXPECT_GT(c->CalculateRadius(100.0, 1), 4.0);
}

}  // namespace
