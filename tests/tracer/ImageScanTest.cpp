// The whole-image scans before the tracing: the largest voxel the image
// report prints and the foreground made binary, at every voxel width.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tracer/BinaryForeground.h"
#include "tracer/ImageInformation.h"

namespace
{
// A 7 x 3 x 2 image (odd rows, so that no scan ends on a whole vector) with
// the values given at voxel indices 0, 1, ... and 0 elsewhere.
template <class Pixel>
InputImagePointer MakeImage(const std::vector<unsigned int>& values)
{
  using Image = itk::Image<Pixel, 3>;
  auto image = Image::New();
  // 7 x 3 x 2 gives 42 voxels; values fill them from buffer index 0, with x varying fastest.
  image->SetRegions(typename Image::SizeType{{7, 3, 2}});
  image->Allocate();
  // Zeroing first leaves every voxel past the listed values at 0.
  image->FillBuffer(0);
  Pixel* voxel = image->GetBufferPointer();
  for (std::size_t i = 0; i < values.size(); ++i)
    voxel[i] = static_cast<Pixel>(values[i]);
  return InputImage::Wrap(image.GetPointer());
}

// width is the voxel size in bytes: 1 gives unsigned char, 2 gives unsigned short, and any other
// width gives unsigned int.
InputImagePointer MakeImage(int width, const std::vector<unsigned int>& values)
{
  if (width == 1)
    return MakeImage<unsigned char>(values);
  if (width == 2)
    return MakeImage<unsigned short>(values);
  return MakeImage<unsigned int>(values);
}

std::vector<unsigned int> Voxels(const InputImage& image)
{
  std::vector<unsigned int> out;
  // 42 matches the voxel count that MakeImage allocates.
  for (std::int64_t i = 0; i < 7 * 3 * 2; ++i)
    out.push_back(image.At(i));
  return out;
}

std::string ReportOf(const InputImagePointer& image)
{
  std::ostringstream captured;
  // std::cout is pointed at a string buffer so the report can be compared, and is restored
  // afterwards.
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  DataImageInformation(image);
  std::cout.rdbuf(old);
  return captured.str();
}

// changed is the number of voxels that are neither 0 nor 255, e.g. {255, 7, 0, 255} gives 1 and
// {256, 65535, 255, 7} gives 3; largest is the maximum, 0 for an all-zero image.
struct Case
{
  const char* name;
  int width;
  std::vector<unsigned int> values;
  unsigned int largest;
  long changed;
};

const std::vector<Case>& Cases()
{
  static const std::vector<Case> cases = {
      {"empty 8-bit", 1, {}, 0, 0},
      {"binary 8-bit", 1, {0, 255, 0, 255}, 255, 0},
      {"grey 8-bit, largest in the last voxel", 1,
       {1, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 254},
       254, 3},
      {"mask of ones 8-bit", 1, {1, 1, 0, 1}, 1, 3},
      {"grey 8-bit reaching 255", 1, {255, 7, 0, 255}, 255, 1},
      {"binary 16-bit", 2, {255, 0, 255}, 255, 0},
      {"16-bit above a byte", 2, {256, 65535, 255, 7}, 65535, 3},
      {"32-bit above 16 bits", 4, {0, 70000, 255, 4294967295u}, 4294967295u, 2},
  };
  return cases;
}
} // namespace

TEST(ImageScan, ReportPrintsTheLargestVoxelAtEveryWidth)
{
  for (const Case& k : Cases())
  {
    auto image = MakeImage(k.width, k.values);
    // The whole report is compared byte for byte, spelling included, so it must match exactly what
    // DataImageInformation prints; the 32-bit case checks that 4294967295 is printed unsigned.
    EXPECT_EQ(ReportOf(image), "Data Imgae Size:7,3,2\nMax PixelValue=" +
                                   std::to_string(k.largest) + "\n")
        << k.name;
  }
}

TEST(ImageScan, EveryNonZeroVoxelBecomes255AndAWarningSaysSoOnlyWhenOneChanged)
{
  for (const Case& k : Cases())
  {
    auto image = MakeImage(k.width, k.values);
    std::vector<unsigned int> expected(7 * 3 * 2, 0);
    for (std::size_t i = 0; i < k.values.size(); ++i)
      expected[i] = k.values[i] != 0 ? 255 : 0;
    std::ostringstream warnings;
    EXPECT_EQ(MakeNonZeroVoxelsForeground(image, warnings), k.changed) << k.name;
    EXPECT_EQ(Voxels(*image), expected) << k.name;
    // A warning is written exactly when at least one voxel changed; an image of only 0 and 255
    // stays silent.
    EXPECT_EQ(warnings.str().empty(), k.changed == 0) << k.name;
  }
}

TEST(ImageScan, TheReportsOneWalkGivesTheForegroundStepWhatItsOwnLookWouldFind)
{
  for (const Case& k : Cases())
  {
    // Two identical images let the step that reuses the report's values be checked against the
    // step that scans the image itself.
    auto own = MakeImage(k.width, k.values);
    auto reported = MakeImage(k.width, k.values);
    ImageValues values;
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    DataImageInformation(reported, &values);
    std::cout.rdbuf(old);
    EXPECT_EQ(values.largest, k.largest) << k.name;
    // onlyZeroAnd255 must be true exactly when no voxel would change, e.g. for the empty image and
    // the binary cases.
    EXPECT_EQ(values.onlyZeroAnd255, k.changed == 0) << k.name;
    std::ostringstream ownWarnings, reportedWarnings;
    // Both runs must agree on the count of changed voxels, the resulting voxels and the warning
    // text.
    EXPECT_EQ(MakeNonZeroVoxelsForeground(reported, reportedWarnings, &values),
              MakeNonZeroVoxelsForeground(own, ownWarnings))
        << k.name;
    EXPECT_EQ(Voxels(*reported), Voxels(*own)) << k.name;
    EXPECT_EQ(reportedWarnings.str(), ownWarnings.str()) << k.name;
  }
}
