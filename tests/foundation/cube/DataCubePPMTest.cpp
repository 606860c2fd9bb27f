/*
 * Tests DataCube's PPM writers. writeSlicePPM writes one plane, or with a pattern one numbered
 * file per plane of a range; writeSlicesPPM writes every plane along a direction; writePPM2D
 * writes a 2-D cube. Images are binary P6 with equal red, green and blue, and are read back with
 * PIL or as raw bytes. A 2-D cube is written whole, whatever plane is named. A plane outside the
 * cube gives 1 with a message on standard error, a file that cannot be opened or written gives
 * 1007, and a null name writes to standard output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "SideFormatTools.h"
#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 5 x 4 x 3 cube from 0 to 255: every byte is the voxel's own value.
void MakeRamp(DataCube& cube)
{
  // i * 3 runs from 0 to 174 for i < 59 and the last voxel is 255, so a minimum of 0 and a maximum
  // of 255 leave the range scaling unchanged.
  FillCube(cube, {5, 4, 3}, {1, 1, 1}, [](long i) { return i == 59 ? 255.0 : i * 3; });
}

// The ramp cube and a scratch folder for its images.
class RampCube : public ::testing::Test
{
protected:
  void SetUp() override { MakeRamp(cube); }
  ScratchFolder folder;
  DataCube cube{3};
};

// A plane to write and the image size PIL should report for it; width and height are unused in the
// out-of-range cases.
struct Plane
{
  int direction;
  int n;
  int width;
  int height;
};

// PIL reads each plane as a grey image whose rows run over the plane's
// higher axis and columns over its lower one.
TEST_F(RampCube, EveryDirectionGivesThePlaneAsGreyImageThatPILReads)
{
  // Direction 1 cuts at x = n, giving y columns by z rows (4 x 3); direction 2 gives x by z, and
  // direction 3 x by y.
  const std::vector<Plane> planes = {{1, 0, 4, 3}, {1, 4, 4, 3}, {2, 1, 5, 3}, {3, 2, 5, 4}};
  for (const Plane& p : planes) {
    SCOPED_TRACE("direction " + std::to_string(p.direction) + " plane " + std::to_string(p.n));
    const std::string name = folder / "plane.ppm";
    ASSERT_EQ(cube.writeSlicePPM(name.c_str(), p.n, p.direction), 0);
    const ReaderReport pil = ReadWithPython("ppm", name);
    EXPECT_EQ(pil.Items("format"), std::vector<std::string>({"PPM", "RGB"})) << pil.output;
    EXPECT_EQ(pil.Ints("size"), std::vector<int>({p.width, p.height}));
    EXPECT_EQ(pil.Ints("grey"), std::vector<int>({1}));
    std::vector<int> expected;
    for (int row = 0; row < p.height; ++row)
      for (int column = 0; column < p.width; ++column) {
        const float v = p.direction == 1   ? cube(p.n, column, row)
                        : p.direction == 2 ? cube(column, p.n, row)
                                           : cube(column, row, p.n);
        expected.push_back(static_cast<int>(v));
      }
    EXPECT_EQ(pil.Ints("values"), expected);
  }
}

TEST(DataCubePPM, BytesSpreadTheWholeCubesRangeAndAFlatCubeIsBlack)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {2, 1, 2}, {1, 1, 1}, [](long i) { return 10.0 + i; });  // 10 .. 13
  const std::string name = folder / "plane.ppm";
  ASSERT_EQ(cube.writeSlicePPM(name.c_str(), 1, 3), 0);
  // The range comes from the whole cube, 10 to 13: plane z = 1 holds 12 and 13, so (12 - 10) / 3 *
  // 255 = 170, and 13 gives 255.
  EXPECT_EQ(ReadWithPython("ppm", name).Ints("values"), std::vector<int>({170, 255}));
  cube.SetAll(4.0f);
  // With every value equal the range is zero and every byte is 0.
  ASSERT_EQ(cube.writeSlicePPM(name.c_str(), 0, 3), 0);
  EXPECT_EQ(ReadWithPython("ppm", name).Ints("values"), std::vector<int>({0, 0}));
}

// Mended: values outside 0..1 kept the low 8 bits of value * 255 (1.5 gave
// 126) and NaN gave an undefined byte.
TEST(DataCubePPM, TwoDimensionalImageClampsGreyBytesAndTurnsNaNToZero)
{
  ScratchFolder folder;
  DataCube flat(2);
  const std::vector<float> values = {0.0f, 0.5f, 1.0f, 1.5f, -0.2f, kNaN};
  FillCube(flat, {3, 2}, {1, 1}, [&](long i) { return values[i]; });
  const std::string name = folder / "flat.ppm";
  ASSERT_EQ(flat.writePPM2D(name.c_str()), 0);
  const ReaderReport pil = ReadWithPython("ppm", name);
  EXPECT_EQ(pil.Ints("size"), std::vector<int>({3, 2})) << pil.output;
  // writePPM2D does not rescale: it clamps value * 255 to 0..255, so 0.5 gives 127, 1.5 gives 255,
  // and -0.2 and NaN give 0.
  EXPECT_EQ(pil.Ints("values"), std::vector<int>({0, 127, 255, 255, 0, 0}));
  // The single-plane writer writes a 2-D cube whole, whatever plane it names.
  const std::string other = folder / "other.ppm";
  ASSERT_EQ(flat.writeSlicePPM(other.c_str(), 7, 1), 0);
  EXPECT_EQ(FileBytes(other), FileBytes(name));
}

// Mended: the single-plane writer looked at the direction before seeing a
// 2-D cube, so a 2-D cube with a direction other than 1, 2 or 3 wrote nothing.
TEST(DataCubePPM, MendedTwoDimensionalCubeIsWrittenWholeWhateverPlaneAndDirection)
{
  ScratchFolder folder;
  DataCube flat(2);
  const std::vector<float> values = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f};
  FillCube(flat, {3, 2}, {1, 1}, [&](long i) { return values[i]; });
  // Three columns, two rows, each pixel the value times 255 truncated.
  std::string expected = "P6\n3 2\n255\n";
  // 0.25 * 255 = 63.75 and 0.1 * 255 = 25.5 truncate to 63 and 25.
  for (int grey : {0, 63, 127, 191, 255, 25})
    expected.append(3, static_cast<char>(grey));
  const std::vector<std::pair<int, int>> planesAndDirections = {
      {0, 0}, {0, -1}, {5, 4}, {-3, 0}, {0, 3}, {9, 1}, {1, 2}};
  for (const auto& [plane, direction] : planesAndDirections) {
    SCOPED_TRACE("plane " + std::to_string(plane) + " direction " + std::to_string(direction));
    const std::string name = folder / "flat.ppm";
    // Removing the file first means each pass must create it afresh.
    std::filesystem::remove(name);
    ASSERT_EQ(flat.writeSlicePPM(name.c_str(), plane, direction), 0);
    const std::vector<unsigned char> bytes = FileBytes(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  }
  CaptureStdout();
  ASSERT_EQ(flat.writeSlicePPM(nullptr, 0, 0), 0);
  EXPECT_EQ(GetCapturedStdout(), expected);
}

TEST(DataCubePPM, NullNameWritesTheImageToStandardOutput)
{
  DataCube flat(2);
  FillCube(flat, {2, 1}, {1, 1}, [](long i) { return i; });
  CaptureStdout();
  ASSERT_EQ(flat.writePPM2D(nullptr), 0);
  // The explicit length 17 keeps the NUL pixel bytes: 11 header bytes plus 2 pixels of 3.
  EXPECT_EQ(GetCapturedStdout(), std::string("P6\n2 1\n255\n\0\0\0\xff\xff\xff", 17));
}

// Mended: the single-plane writer read outside the cube for a plane number
// beyond it.
TEST_F(RampCube, PlaneOutsideTheCubeGives1WithMessageAndNoFile)
{
  const std::string name = folder / "plane.ppm";
  // z = 3 is past a z size of 3, -1 is below it, and x = 5 is past an x size of 5.
  for (const Plane& p : std::vector<Plane>{{3, 3, 0, 0}, {3, -1, 0, 0}, {1, 5, 0, 0}}) {
    CaptureStderr();
    EXPECT_EQ(cube.writeSlicePPM(name.c_str(), p.n, p.direction), 1);
    EXPECT_EQ(GetCapturedStderr(), "datacube:: writeSlicePPM, out of range\n");
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  // An unknown direction on a 3-D cube returns 0 and writes nothing.
  EXPECT_EQ(cube.writeSlicePPM(name.c_str(), 0, 4), 0);  // no such direction
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(RampCube, RangeWritesOneNumberedFilePerPlaneAndRefusesPlanesOutsideTheCube)
{
  const std::string pattern = folder / "z%02d.ppm";
  // From 0 up to but not including 3 along z gives planes 0, 1 and 2, each number put in the
  // pattern's %02d.
  ASSERT_EQ(cube.writeSlicePPM(pattern.c_str(), 0, 3, 3), 0);
  for (const char* name : {"z00.ppm", "z01.ppm", "z02.ppm"})
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  EXPECT_EQ(ReadWithPython("ppm", folder / "z02.ppm").Ints("values")[0],
            static_cast<int>(cube(0, 0, 2)));

  ScratchFolder other;
  const std::string again = other / "z%d.ppm";
  CaptureStderr();
  // The range end 4 is past z's size of 3, so the whole call is refused; the following range 2 to
  // 2 is empty and returns 0 without a file.
  EXPECT_EQ(cube.writeSlicePPM(again.c_str(), 0, 4, 3), 1);
  EXPECT_EQ(GetCapturedStderr(), "datacube:: writeSlicePPM, out of range\n");
  EXPECT_EQ(cube.writeSlicePPM(again.c_str(), 2, 2, 3), 0);
  EXPECT_TRUE(std::filesystem::is_empty(other.Path()));

  // Every plane along direction 1 (x size 5) gets a file, each a y by z image of 4 x 3.
  ASSERT_EQ(cube.writeSlicesPPM(again.c_str(), 1), 0);
  for (int n = 0; n < 5; ++n)
    EXPECT_TRUE(std::filesystem::exists(other / ("z" + std::to_string(n) + ".ppm"))) << n;
  EXPECT_EQ(ReadWithPython("ppm", other / "z4.ppm").Ints("size"), std::vector<int>({4, 3}));
}

// Mended: the caller's pattern was the printf format, so "%s" or "%n" in a
// file name read or wrote through stray arguments, and names were cut.
TEST_F(RampCube, PatternIsNeverAPrintfFormatAndNamesHaveNoLengthLimit)
{
  const std::string pattern = folder / "a%s%n_%%_%i_%d.ppm";
  // Only the first integer conversion, here %i, takes the plane number 1; %s, %n and the later %d
  // stay as text, and %% becomes %.
  ASSERT_EQ(cube.writeSlicePPM(pattern.c_str(), 1, 2, 2), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "a%s%n_%_1_%d.ppm"));

  const std::string longName(200, 'n');
  const std::string nested = folder / longName;
  std::filesystem::create_directory(nested);
  // A 200-character folder and a 200-character file name give a path of over 400 characters, which
  // must come through whole.
  const std::string deep = nested + "/" + longName + "%d.ppm";
  ASSERT_EQ(cube.writeSlicePPM(deep.c_str(), 0, 1, 3), 0);
  EXPECT_TRUE(std::filesystem::exists(nested + "/" + longName + "0.ppm"));
}

TEST(DataCubePPM, TwoDimensionalCubeHasOnePlaneAlongZ)
{
  ScratchFolder folder;
  DataCube flat(2);
  FillCube(flat, {3, 2}, {1, 1}, [](long i) { return i / 5.0; });
  const std::string pattern = folder / "flat%d.ppm";
  // Direction 3 of a 2-D cube has one plane, so only flat0 is written.
  ASSERT_EQ(flat.writeSlicesPPM(pattern.c_str(), 3), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "flat0.ppm"));
  EXPECT_FALSE(std::filesystem::exists(folder / "flat1.ppm"));
  CaptureStderr();
  // A range of 0 to 2 along z goes past that single plane and is refused with 1.
  EXPECT_EQ(flat.writeSlicePPM(pattern.c_str(), 0, 2, 3), 1);
  GetCapturedStderr();
}

TEST_F(RampCube, FileThatCannotBeCreatedOrWrittenGives1007WithMessage)
{
  CaptureStderr();
  EXPECT_EQ(cube.writeSlicePPM("/nonexistent-folder/plane.ppm", 0, 3), 1007);
  EXPECT_EQ(GetCapturedStderr(),
            "DataCube::writeSlicePPM: Cannot open /nonexistent-folder/plane.ppm\n");
  CaptureStderr();
  // /dev/full opens but fails on writing, which gives the separate "Cannot write" message.
  EXPECT_EQ(cube.writeSlicePPM("/dev/full", 0, 3), 1007);
  EXPECT_EQ(GetCapturedStderr(), "DataCube::writeSlicePPM: Cannot write /dev/full\n");
  CaptureStderr();
  // A range call gives the same 1007 when a numbered file cannot be opened.
  EXPECT_EQ(cube.writeSlicePPM("/nonexistent-folder/z%d.ppm", 0, 2, 3), 1007);
  GetCapturedStderr();
}

}  // namespace
