/*
 * Exercises DataCube's byte writers (tolva, raw with its info side file, z/x-switched raw) and its
 * raw reader, checking output with FileBytes and with a Python reader that reports named integer
 * lists. Values become bytes scaled against the cube's largest value and clamped. The tests cover
 * refusals with 1007, short or unreadable input, and 2-D cubes, which are handled as a single
 * plane. FillCube sets sizes, spacings and values from a per-index function; with OwnByte, each
 * written byte equals the value itself, as the OwnBytes comparisons show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "SideFormatTools.h"
#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Expected bytes for the first count voxels in index order, each the integer part of OwnByte(i).
std::vector<int> OwnBytes(long count)
{
  std::vector<int> bytes;
  for (long i = 0; i < count; ++i)
    bytes.push_back(static_cast<int>(OwnByte(i)));
  return bytes;
}

TEST(DataCubeTolva, HeaderOf300x2x1At036HoldsTenBitSizesAndSpacingTimesTen)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {300, 2, 1}, {0.36, 0.36, 0.36}, OwnByte);
  const std::string name = folder / "cube.tolva";
  ASSERT_EQ(cube.writeToTolva(name.c_str()), 0);
  const ReaderReport numpy = ReadWithPython("tolva", name);
  EXPECT_EQ(numpy.Ints("header"), std::vector<int>({44, 1, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,  //
                                                    3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}))
      << numpy.output;
  // 24 header bytes followed by one byte per voxel, 300 * 2 * 1 = 600.
  EXPECT_EQ(numpy.Ints("bytes"), std::vector<int>({24 + 600}));
  EXPECT_EQ(numpy.Ints("values"), OwnBytes(600));
  // The body starts with the last row of the first plane.
  const std::vector<unsigned char> bytes = FileBytes(name);
  // Index 24 is the first byte past the header, and cube(0, 1, 0) is x = 0 of that last row.
  EXPECT_EQ(bytes[24], static_cast<int>(cube(0, 1, 0)));
}

TEST(DataCubeTolva, BytesAreScaledToTheLargestValueAndClamped)
{
  ScratchFolder folder;
  DataCube cube(3);
  // Largest 2.0: 1.0 -> 127, 2.0 -> 255, negative and NaN -> 0.
  const std::vector<float> values = {1.0f, 2.0f, -3.0f, kNaN, 0.5f, 0.0f};
  FillCube(cube, {2, 3, 1}, {1, 1, 1}, [&](long i) { return values[i]; });
  const std::string name = folder / "cube.tolva";
  ASSERT_EQ(cube.writeToTolva(name.c_str()), 0);
  // 1.0 / 2.0 * 255 = 127.5 and 0.5 / 2.0 * 255 = 63.75 both truncate, giving 127 and 63.
  EXPECT_EQ(ReadWithPython("tolva", name).Ints("values"),
            std::vector<int>({127, 255, 0, 0, 63, 0}));
}

// One geometry the tolva writer must refuse; the single spacing is put on every axis and what
// labels the case in the trace.
struct RefusedTolva
{
  const char* what;
  std::vector<int> size;
  double spacing;
};

// Mended: the header kept 10 bits of any size and the low byte of any
// spacing, so a 1024-voxel axis read back as 0.
TEST(DataCubeTolva, SizeAbove1023OrSpacingByteOutside0To255Gives1007AndNoFile)
{
  const std::vector<RefusedTolva> cases = {
      {"x size 1024", {1024, 1, 1}, 1.0},
      {"z size 1500", {1, 1, 1500}, 1.0},
      {"spacing 25.6 (byte 256)", {2, 2, 2}, 25.6},
      {"negative spacing", {2, 2, 2}, -1.0},
      {"NaN spacing", {2, 2, 2}, std::nan("")},
  };
  ScratchFolder folder;
  // Every case reuses one file name, so the exists check shows that a refused write leaves no file
  // behind.
  for (const RefusedTolva& c : cases) {
    SCOPED_TRACE(c.what);
    DataCube cube(3);
    FillCube(cube, c.size, {c.spacing, c.spacing, c.spacing}, [](long) { return 1.0; });
    const std::string name = folder / "refused.tolva";
    EXPECT_EQ(cube.writeToTolva(name.c_str()), 1007);
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  // The limits themselves are accepted: size 1023 and spacing 25.5, which times ten is 255.
  DataCube largest(3);
  FillCube(largest, {1023, 1, 1}, {25.5, 25.5, 25.5}, [](long) { return 1.0; });
  const std::string name = folder / "largest.tolva";
  ASSERT_EQ(largest.writeToTolva(name.c_str()), 0);
  const std::vector<int> header = ReadWithPython("tolva", name).Ints("header");
  ASSERT_EQ(header.size(), 24u);
  // Bytes 0 and 1 hold 1023 as 255 + 3 * 256, and byte 12 holds the spacing byte 255.
  EXPECT_EQ(header[0], 255);
  EXPECT_EQ(header[1], 3);
  EXPECT_EQ(header[12], 255);
}

// Mended: the 3-D-only writers read a third size and spacing that a 2-D cube
// does not have.
TEST(DataCubeTolva, TwoDimensionalCubeIsWrittenAsOnePlane)
{
  ScratchFolder folder;
  DataCube flat(2);
  FillCube(flat, {3, 2}, {0.5, 0.5}, OwnByte);
  const std::string name = folder / "plane.tolva";
  ASSERT_EQ(flat.writeToTolva(name.c_str()), 0);
  const ReaderReport numpy = ReadWithPython("tolva", name);
  EXPECT_EQ(numpy.Ints("size"), std::vector<int>({3, 2, 1})) << numpy.output;
  // Byte 20 is 10, the missing third spacing taken as 1.0 and written times ten.
  EXPECT_EQ(numpy.Ints("header")[20], 10);
  EXPECT_EQ(numpy.Ints("values"), OwnBytes(6));
}

TEST(DataCubeRaw, BodyIsTheTolvaBodyAndSideFileListsStartSizeAndSpacing)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {4, 3, 2}, {0.36, 0.36, 1.5}, OwnByte);
  // The start shows up only in the info side file, not in the body.
  cube.SetStart(1, 0, 2);
  const std::string raw = folder / "cube.raw";
  const std::string tolva = folder / "cube.tolva";
  // The second argument plays no part: the side file is named after the raw file plus .info.txt,
  // and no file called "not used" appears.
  ASSERT_EQ(cube.writeRAW(raw.c_str(), "not used"), 0);
  ASSERT_EQ(cube.writeToTolva(tolva.c_str()), 0);
  EXPECT_EQ(ReadWithPython("raw", raw, {4, 3, 2}).Ints("values"), OwnBytes(24));
  const std::vector<unsigned char> tolvaBytes = FileBytes(tolva);
  // The raw file is the tolva file without its 24-byte header.
  EXPECT_EQ(FileBytes(raw), std::vector<unsigned char>(tolvaBytes.begin() + 24, tolvaBytes.end()));
  EXPECT_EQ(FileText(raw + ".info.txt"),
            "Start:1:1\n2:0\n3:2\n\nSize:1:4\n2:3\n3:2\n\nSpaceing:1:0.36\n2:0.36\n3:1.5\n\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "not used"));
}

TEST(DataCubeRaw, LargestValueBelowThresholdCountsAsOne)
{
  ScratchFolder folder;
  DataCube cube(3);
  // A largest value of 5e-5 is below 1e-4: scaled by 255 it stays 0 (scaled
  // to its own maximum it would be 255). 0.5 is above: it becomes 255.
  FillCube(cube, {2, 1, 1}, {1, 1, 1}, [](long i) { return i == 0 ? 0.0 : 5e-5; });
  const std::string dark = folder / "dark.raw";
  // With nullptr as the side-file name the body is still written.
  ASSERT_EQ(cube.writeRAW(dark.c_str(), nullptr), 0);
  EXPECT_EQ(FileBytes(dark), std::vector<unsigned char>({0, 0}));
  cube(1, 0, 0) = 0.5f;
  const std::string bright = folder / "bright.raw";
  ASSERT_EQ(cube.writeRAW(bright.c_str(), nullptr), 0);
  EXPECT_EQ(FileBytes(bright), std::vector<unsigned char>({0, 255}));
}

TEST(DataCubeRaw, ReadBackGivesValuesTruncatedToMultiplesOf1Over255)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {5, 4, 3}, {1, 1, 1}, [](long i) { return i / 59.0; });  // 0 .. exactly 1
  const std::string name = folder / "cube.raw";
  ASSERT_EQ(cube.writeRAW(name.c_str(), nullptr), 0);
  DataCube back(3);
  FillCube(back, {5, 4, 3}, {1, 1, 1}, [](long) { return -1.0; });
  ASSERT_EQ(back.readRAW(name.c_str()), 0);
  for (long i = 0; i < 60; ++i) {
    // Bytes hold trunc(v * 255) and reading divides by 255, so 30/59 = 0.508 becomes trunc(129.66)
    // / 255 = 129/255.
    const float expected = static_cast<float>(std::trunc(cube.GetData(i) * 255.0f) / 255.0);
    EXPECT_EQ(back.GetData(i), expected) << i;
  }
  // The last value, 59/59, must come back as exactly 1.
  EXPECT_EQ(back.GetData(59), 1.0f);
}

TEST(DataCubeRaw, ShortFileGives1AndKeepsTheValuesReadSoFar)
{
  ScratchFolder folder;
  const std::string name = folder / "short.raw";
  WriteFileBytes(name, {255, 255, 255, 51});  // the last row of plane 0 and one byte
  DataCube cube(3);
  FillCube(cube, {2, 2, 2}, {1, 1, 1}, [](long) { return -1.0; });
  // The four bytes fill (0,1,0), (1,1,0), (0,0,0) and (1,0,0) in file order; 51 reads as 51/255 =
  // 0.2, and voxels past the end keep -1.
  EXPECT_EQ(cube.readRAW(name.c_str()), 1);
  EXPECT_EQ(cube(0, 1, 0), 1.0f);
  EXPECT_EQ(cube(1, 1, 0), 1.0f);
  EXPECT_EQ(cube(0, 0, 0), 1.0f);
  EXPECT_EQ(cube(1, 0, 0), 0.2f);
  EXPECT_EQ(cube(0, 1, 1), -1.0f);
}

TEST(DataCubeRaw, ReaderRefusesMissingFileAndCubeWithoutValuesWith1008)
{
  ScratchFolder folder;
  const std::string name = folder / "cube.raw";
  WriteFileBytes(name, std::vector<unsigned char>(8, 255));
  DataCube cube(3);
  FillCube(cube, {2, 2, 2}, {1, 1, 1}, [](long) { return 0.0; });
  // Both a file that cannot be opened and a cube whose values were freed give 1008.
  EXPECT_EQ(cube.readRAW("/nonexistent-folder/cube.raw"), 1008);
  cube.freeMemory();
  EXPECT_EQ(cube.readRAW(name.c_str()), 1008);  // mended: wrote through a null buffer
  DataCube flat(2);  // mended: a 2-D cube is one plane
  FillCube(flat, {2, 2}, {1, 1}, [](long) { return 0.0; });
  // The 2-D cube takes the first 4 bytes of the 8-byte file as its one plane and returns 0, so
  // leftover bytes are no error.
  EXPECT_EQ(flat.readRAW(name.c_str()), 0);
  EXPECT_EQ(flat(1, 1), 1.0f);
}

TEST(DataCubeSwitchedRaw, BytesOf2x1x2CubeRunZFastestThenX)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {2, 1, 2}, {1, 1, 1}, [](long) { return 0.0; });
  cube(0, 0, 0) = 0.0f;
  cube(1, 0, 0) = 64.0f;
  cube(0, 0, 1) = 128.0f;
  cube(1, 0, 1) = 255.0f;
  const std::string name = folder / "cube.zx";
  ASSERT_EQ(cube.writeRAWZXSwitched(name.c_str(), (folder / "cube.zx.txt").c_str()), 0);
  // Bytes run z fastest, then y, then x: (0,0,0), (0,0,1), (1,0,0), (1,0,1); the largest value is
  // 255, so each byte equals its value.
  EXPECT_EQ(FileBytes(name), std::vector<unsigned char>({0, 128, 64, 255}));
  EXPECT_EQ(FileText(folder / "cube.zx.txt"),
            "Size:1:2\n2:1\n3:2\n\nSpaceing:1:1\n2:1\n3:1\n\n"
            "z,x switched so data follows like this z,y,x\n");
}

TEST(DataCubeSwitchedRaw, NumpyReadsTheVolumeInCubeOrder)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {4, 3, 5}, {1, 1, 1}, OwnByte);
  const std::string name = folder / "cube.zx";
  ASSERT_EQ(cube.writeRAWZXSwitched(name.c_str(), nullptr), 0);
  // The Python reader undoes the switch, so the bytes come back in the cube's own index order.
  EXPECT_EQ(ReadWithPython("switched", name, {4, 3, 5}).Ints("values"), OwnBytes(60));
}

// Mended: the switched bytes kept the low 8 bits, so -1 at scale 255 came
// out as 1 and NaN as whatever the conversion gave.
TEST(DataCubeSwitchedRaw, NegativeAndNaNValuesBecomeZeroNotWrappedBytes)
{
  ScratchFolder folder;
  DataCube cube(3);
  const std::vector<float> values = {-1.0f, 0.5f, 1.0f, kNaN};
  FillCube(cube, {1, 1, 4}, {1, 1, 1}, [&](long i) { return values[i]; });
  const std::string name = folder / "cube.zx";
  ASSERT_EQ(cube.writeRAWZXSwitched(name.c_str(), nullptr), 0);
  // -1 and NaN clamp to 0, while 0.5 of the largest 1.0 gives 127.
  EXPECT_EQ(FileBytes(name), std::vector<unsigned char>({0, 127, 255, 0}));
}

}  // namespace
