/*
 * Tests DataCube's NIH writer and reader. The file is a magic number, three 32-bit starts, three
 * 32-bit sizes and three 8-byte spacings, followed by one 8-byte value per voxel with x fastest.
 * NihHeader builds such headers by hand, so damaged files can be fed to ReadFromNIH. The reader
 * prints progress to standard output and returns 1004 when it cannot open the file, 1005 for bad
 * header fields and 1006 for missing data. On success it leaves the cube 3-D, whatever its
 * dimension was before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "SideFormatTools.h"
#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// 4 x 5 x 6 cube, start (1, 2, 3), spacing (0.36, 0.5, 1.25), values that
// need every bit of a float.
void Make456(DataCube& cube)
{
  FillCube(cube, {4, 5, 6}, {0.36, 0.5, 1.25}, [](long i) { return std::sin(0.37 * i) * 100.0; });
  cube.SetStart(1, 2, 3);
}

// The bytes of an NIH header with the given fields.
std::vector<unsigned char> NihHeader(std::int32_t magic, const std::vector<std::int32_t>& start,
                                     const std::vector<std::int32_t>& size,
                                     const std::vector<double>& spacing)
{
  std::vector<unsigned char> bytes;
  // Copies each field's bytes in host byte order with nothing between fields.
  auto put = [&bytes](const void* p, std::size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  put(&magic, 4);
  for (std::int32_t v : start)
    put(&v, 4);
  for (std::int32_t v : size)
    put(&v, 4);
  for (double v : spacing)
    put(&v, 8);
  return bytes;
}

// The 4 x 5 x 6 cube, written as an NIH file.
class WrittenNihCube : public ::testing::Test
{
protected:
  // A fatal failure in SetUp stops the test before its body runs.
  void SetUp() override
  {
    Make456(cube);
    ASSERT_EQ(cube.WriteToNIH(name.c_str()), 0);
  }
  ScratchFolder folder;
  DataCube cube{3};
  // Members are built in declaration order, so folder exists before name is taken from it.
  const std::string name = folder / "cube.nih";
};

TEST_F(WrittenNihCube, FileOf4x5x6CubeIs1012BytesAndNumpyReadsHeaderAndValuesInCubeOrder)
{
  // 52 header bytes (4 + 3 * 4 + 3 * 4 + 3 * 8) plus 120 values of 8 bytes make 1012.
  EXPECT_EQ(std::filesystem::file_size(name), 1012u);

  const ReaderReport numpy = ReadWithPython("nih", name);
  EXPECT_EQ(numpy.Ints("magic"), std::vector<int>({1002})) << numpy.output;
  EXPECT_EQ(numpy.Ints("start"), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(numpy.Ints("size"), std::vector<int>({4, 5, 6}));
  EXPECT_EQ(numpy.Doubles("spacing"), std::vector<double>({0.36, 0.5, 1.25}));
  const std::vector<double> values = numpy.Doubles("values");
  ASSERT_EQ(values.size(), 120u);
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(values[x + 4 * (y + 5 * z)], static_cast<double>(cube(x, y, z)));
}

TEST_F(WrittenNihCube, ReadBackGivesA3DCubeWithTheSameGeometryAndValuesAndPrintsItsHeader)
{
  DataCube back;  // dim 0, no vectors to speak of
  CaptureStdout();
  ASSERT_EQ(back.ReadFromNIH(name.c_str()), 0);
  EXPECT_EQ(GetCapturedStdout(),
            "Read NIH file\nStart:1:1\n2:2\n3:3\n\nSize:1:4\n2:5\n3:6\n\n");
  EXPECT_EQ(back.dim, 3);
  ASSERT_EQ(back.start.length, 3);
  ASSERT_EQ(back.size.length, 3);
  ASSERT_EQ(back.spacing.length, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(back.start[i], cube.start[i]);
    EXPECT_EQ(back.size[i], cube.size[i]);
    EXPECT_EQ(back.spacing[i], cube.spacing[i]);
  }
  // A successful read marks the cube allocated and sets flags to 1003.
  EXPECT_EQ(back.allocated, 1);
  EXPECT_EQ(back.flags, 1003);
  for (long i = 0; i < 120; ++i)
    EXPECT_EQ(back.GetData(i), cube.GetData(i));
}

TEST_F(WrittenNihCube, Reading2DCubeMakesIt3DWithThreeEntryVectorsBeforeFillingIt)
{
  DataCube flat(2);
  FillCube(flat, {7, 7}, {2.0, 2.0}, [](long) { return 1.0; });
  CaptureStdout();
  ASSERT_EQ(flat.ReadFromNIH(name.c_str()), 0);
  GetCapturedStdout();
  EXPECT_EQ(flat.dim, 3);
  EXPECT_EQ(flat.size.length, 3);
  EXPECT_EQ(flat.NrOfElements(), 120);
  // (3, 4, 5) is the last voxel of the 4 x 5 x 6 cube, so it is valid only after the cube was
  // resized to 3-D.
  EXPECT_EQ(flat(3, 4, 5), cube(3, 4, 5));
  EXPECT_EQ(flat.spacing[3], 1.25);
}

TEST(DataCubeNIH, TwoDimensionalCubeIsWrittenAsOnePlane)
{
  ScratchFolder folder;
  DataCube flat(2);
  FillCube(flat, {3, 2}, {0.25, 0.75}, [](long i) { return i + 0.5; });
  flat.SetStart(4, 5);
  const std::string name = folder / "plane.nih";
  ASSERT_EQ(flat.WriteToNIH(name.c_str()), 0);
  const ReaderReport numpy = ReadWithPython("nih", name);
  // A 52-byte header and six values for the 3 x 2 plane; the missing third axis is written as
  // start 0, size 1 and spacing 1.0.
  EXPECT_EQ(numpy.Ints("bytes"), std::vector<int>({52 + 6 * 8})) << numpy.output;
  EXPECT_EQ(numpy.Ints("start"), std::vector<int>({4, 5, 0}));
  EXPECT_EQ(numpy.Ints("size"), std::vector<int>({3, 2, 1}));
  EXPECT_EQ(numpy.Doubles("spacing"), std::vector<double>({0.25, 0.75, 1.0}));
  EXPECT_EQ(numpy.Doubles("values"), std::vector<double>({0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
}

// A damaged NIH file, the code ReadFromNIH must return for it and the last line it must print.
struct RefusedNih
{
  const char* what;
  std::vector<unsigned char> bytes;
  int code;
  const char* lastLine;
};

// Keeps only the first n bytes, so the file ends inside the header.
std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, std::size_t n)
{
  bytes.resize(n);
  return bytes;
}

// Appends count zeroed 8-byte values after the header.
std::vector<unsigned char> WithValues(std::vector<unsigned char> header, std::size_t count)
{
  header.resize(header.size() + 8 * count, 0);
  return header;
}

TEST(DataCubeNIH, DamagedFilesAreRefusedWithTheirMessageAndCodeAndNothingAllocated)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto good = NihHeader(1002, {0, 0, 0}, {2, 2, 2}, {1.0, 1.0, 1.0});
  // Cut points 10, 20 and 40 fall inside the start (bytes 4-16), size (16-28) and spacing (28-52)
  // fields. Size 10001 or a negative size is refused outright, while 10000 per axis passes the
  // header check and is refused only because the file is too short.
  const std::vector<RefusedNih> cases = {
      {"magic 1003", WithValues(NihHeader(1003, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}), 8), 1005,
       "wrong magic number"},
      {"two bytes only", Cut(good, 2), 1005, "wrong magic number"},
      {"start cut", Cut(good, 10), 1005, "Failed to read start"},
      {"size cut", Cut(good, 20), 1005, "Failed to read size"},
      {"size 10001", WithValues(NihHeader(1002, {0, 0, 0}, {10001, 1, 1}, {1, 1, 1}), 10001),
       1005, "Failed to read size, size too big"},
      {"negative size", NihHeader(1002, {0, 0, 0}, {2, -1, 2}, {1, 1, 1}), 1005,
       "Failed to read size, size too big"},
      {"spacing cut", Cut(good, 40), 1005, "Failed to read spaceing"},
      {"negative spacing", WithValues(NihHeader(1002, {0, 0, 0}, {2, 2, 2}, {1, -0.5, 1}), 8),
       1005, "Failed to read spaceing"},
      // Mended: non-finite spacings were accepted.
      {"NaN spacing", WithValues(NihHeader(1002, {0, 0, 0}, {2, 2, 2}, {nan, 1, 1}), 8), 1005,
       "Failed to read spaceing"},
      {"infinite spacing", WithValues(NihHeader(1002, {0, 0, 0}, {2, 2, 2}, {1, 1, inf}), 8),
       1005, "Failed to read spaceing"},
      // Mended: the length was found short only after allocating the cube.
      {"one value short", WithValues(good, 7), 1006, "DataMissing"},
      {"header claims 8 TB", WithValues(NihHeader(1002, {0, 0, 0}, {10000, 10000, 10000},
                                                  {1, 1, 1}), 3),
       1006, "DataMissing"},
  };
  ScratchFolder folder;
  for (const RefusedNih& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = folder / "damaged.nih";
    WriteFileBytes(name, c.bytes);
    DataCube cube(3);
    // The cube starts with 3 x 3 x 3 values, so the checks below can see it lose them.
    FillCube(cube, {3, 3, 3}, {0.5, 0.5, 0.5}, [](long) { return 1.0; });
    CaptureStdout();
    EXPECT_EQ(cube.ReadFromNIH(name.c_str()), c.code);
    const std::string printed = GetCapturedStdout();
    const std::string tail = std::string(c.lastLine) + "\n";
    ASSERT_GE(printed.size(), tail.size()) << printed;
    // Only the tail is compared, since the earlier progress lines depend on how far the header was
    // read.
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;
    EXPECT_EQ(printed.find("allocate"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("No Memory"), std::string::npos) << printed;
    // The cube's own values were released and nothing new was allocated;
    // its geometry is untouched.
    EXPECT_EQ(cube.GetDataPointer(), nullptr);
    EXPECT_EQ(cube.allocated, 0);
    EXPECT_EQ(cube.size[1], 3);
    EXPECT_EQ(cube.spacing[1], 0.5);
  }
}

TEST(DataCubeNIH, MissingFileGives1004)
{
  DataCube cube(3);
  CaptureStdout();
  EXPECT_EQ(cube.ReadFromNIH("/nonexistent-folder/cube.nih"), 1004);
  // The open failure is reported right after the first progress line.
  EXPECT_EQ(GetCapturedStdout(), "Read NIH file\nCant open file\n");
}

TEST(DataCubeNIH, HeaderOfZeroVoxelsReadsAsACubeWithoutVoxels)
{
  ScratchFolder folder;
  const std::string name = folder / "empty.nih";
  WriteFileBytes(name, NihHeader(1002, {0, 0, 0}, {0, 5, 5}, {1, 1, 1}));
  DataCube cube(3);
  CaptureStdout();
  // A size of 0 on one axis is accepted: 0 * 5 * 5 = 0 voxels, so the 52-byte header alone is
  // enough.
  EXPECT_EQ(cube.ReadFromNIH(name.c_str()), 0);
  GetCapturedStdout();
  EXPECT_EQ(cube.NrOfElements(), 0);
}

}  // namespace
