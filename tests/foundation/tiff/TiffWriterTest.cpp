/*
 * Tests that DataCube::WriteToTIFF writes one 8-bit palette page per z plane, then reads the file
 * back with libtiff to check its tags, strip layout and bytes. Values are stretched from the
 * cube's finite minimum and maximum to 0..255. Resolution tags appear only for usable spacings,
 * and the description gives spacings to six significant digits. Cubes that cannot form a stack,
 * and files that cannot be created or filled, give 1010 and leave no file. OpenTiff closes each
 * opened file through TiffCloser, and Write captures stdout just as the reader tests do.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <csignal>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tiff/TiffCubeFixtures.h"
#include "foundation/tiff/CubeDescription.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

struct TiffCloser
{
  // unique_ptr does not call the deleter for a null pointer, so a failed TIFFOpen is never passed
  // to TIFFClose.
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using OpenTiff = std::unique_ptr<TIFF, TiffCloser>;

OpenTiff OpenForReading(const std::string& path)
{
  return OpenTiff(TIFFOpen(path.c_str(), "r"));
}

int Write(DataCube& cube, const std::string& path, std::string* output = nullptr)
{
  CaptureStdout();
  const int result = cube.WriteToTIFF(path.c_str());
  const std::string out = GetCapturedStdout();
  if (output != nullptr)
    *output = out;
  return result;
}

// Writes the cube and opens the file for reading (null when either fails).
OpenTiff WriteAndOpen(DataCube& cube, const std::string& path)
{
  const int result = Write(cube, path);
  EXPECT_EQ(result, 0);
  return result == 0 ? OpenForReading(path) : OpenTiff();
}

// The bytes of the current page, strip after strip.
std::vector<unsigned char> PageBytes(TIFF* tif)
{
  std::vector<unsigned char> bytes;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::vector<unsigned char> strip(TIFFStripSize(tif));
    const tmsize_t n = TIFFReadEncodedStrip(tif, s, strip.data(), strip.size());
    EXPECT_GT(n, 0);
    bytes.insert(bytes.end(), strip.begin(), strip.begin() + (n > 0 ? n : 0));
  }
  return bytes;
}

// The exact description of a 100 x 300 x 2 cube with spacings 0.36, 0.36 and 1.2. The SIZE lines
// give x, y and z in that order.
const char* const kDescription036_036_12 =
    "<?xml version = \"1.0\" standalone = \"yes\"?>\n"
    "<!DOCTYPE IMAGEDESCRIPTION[\n"
    "<!ELEMENT DATACUBE (VERSION, DIMENSION+)>\n"
    "<!ELEMENT VERSION (MAJOR, MINOR)>\n"
    "<!ELEMENT MAJOR (#PCDATA)>\n"
    "<!ELEMENT MINOR (#PCDATA)>\n"
    "<!ELEMENT DIMENSION (LABEL,SIZE,GRIDSPACEING)>\n"
    "<!ELEMENT LABEL (#PCDATA)>\n"
    "<!ELEMENT SIZE (#PCDATA)>\n"
    "<!ELEMENT GRIDSPACEING (#PCDATA)>\n"
    "]>\n"
    "<IMAGEDESCRIPTION>\n"
    "   <VERSION>\n"
    "       <MAJOR>0</MAJOR>\n"
    "       <MINOR>1</MINOR>\n"
    "   </VERSION>\n"
    "   <DIMENSION> \n"
    "       <LABEL></LABEL>\n"
    "       <SIZE>100</SIZE>\n"
    "       <GRIDSPACEING>0.36</GRIDSPACEING>\n"
    "   </DIMENSION>\n"
    "   <DIMENSION> \n"
    "       <LABEL></LABEL>\n"
    "       <SIZE>300</SIZE>\n"
    "       <GRIDSPACEING>0.36</GRIDSPACEING>\n"
    "   </DIMENSION>\n"
    "   <DIMENSION> \n"
    "       <LABEL></LABEL>\n"
    "       <SIZE>2</SIZE>\n"
    "       <GRIDSPACEING>1.2</GRIDSPACEING>\n"
    "   </DIMENSION>\n"
    "</IMAGEDESCRIPTION>\n";

// The do/while checks every page, and two pages must be found for the two z planes. The colour map
// is a grey ramp: entry i is i * 256 in each channel. The resolution is 1000 / spacing, which is
// about 2777.78 for 0.36.
TEST(TiffWriter, EveryPageCarriesTheTagsOfAPaletteStackWithTheCubeDescription)
{
  ScratchFolder dir;
  const std::string path = dir / "tags.tif";
  DataCube cube(3);
  FillCube(cube, 100, 300, 2, 0.36, 0.36, 1.2, [](int x, int, int) { return float(x); });
  OpenTiff tif = WriteAndOpen(cube, path);
  ASSERT_TRUE(tif);
  int pages = 0;
  do {
    ++pages;
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t bits = 0, samples = 0, compression = 0, planar = 0, photometric = 0, unit = 0;
    float xResolution = 0.0f, yResolution = 0.0f;
    const char* software = nullptr;
    const char* description = nullptr;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_SOFTWARE, &software), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xResolution), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yResolution), 1);
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue), 1);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(length, 300u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
    EXPECT_EQ(rowsPerStrip, 82u);
    EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    EXPECT_STREQ(software, "Quelm");
    EXPECT_EQ(std::string(description), kDescription036_036_12);
    EXPECT_FLOAT_EQ(xResolution, static_cast<float>(1000.0 / 0.36));
    EXPECT_NEAR(xResolution, 2777.78, 0.01);
    EXPECT_FLOAT_EQ(yResolution, static_cast<float>(1000.0 / 0.36));
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(red[i], i * 256);
      EXPECT_EQ(green[i], i * 256);
      EXPECT_EQ(blue[i], i * 256);
    }
  } while (TIFFReadDirectory(tif.get()));
  EXPECT_EQ(pages, 2);
}

// stripRows lists the rows in each strip. With one byte per voxel, a strip holds nx * rows bytes.
struct StripCase
{
  int nx, ny, nz;
  uint32_t rowsPerStrip;
  std::vector<int> stripRows;
};

// Rows per strip is the smallest count holding at least 8192 bytes, capped at the page height. For
// 100 wide that is ceil(81.92) = 82, and 300 rows become 82 + 82 + 82 + 54. For 8191 wide it is 2,
// for 10000 wide it is 1, and for 50 rows it is capped at 50.
TEST(TiffWriter, StripsHoldAbout8192BytesWithOneRemainderStrip)
{
  const std::vector<StripCase> cases = {
      {100, 300, 2, 82, {82, 82, 82, 54}},
      {512, 512, 1, 16, std::vector<int>(32, 16)},
      {100, 50, 1, 50, {50}},
      {8192, 3, 1, 1, {1, 1, 1}},
      {10000, 2, 1, 1, {1, 1}},
      {8191, 4, 1, 2, {2, 2}},
  };
  ScratchFolder dir;
  for (const StripCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
    const std::string path = dir / "strips.tif";
    DataCube cube(3);
    FillCube(cube, c.nx, c.ny, c.nz, 1, 1, 1, [](int x, int y, int) { return float(x + y); });
    OpenTiff tif = WriteAndOpen(cube, path);
    ASSERT_TRUE(tif);
    int pages = 0;
    do {
      ++pages;
      uint32_t rowsPerStrip = 0;
      uint64_t* byteCounts = nullptr;
      ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip), 1);
      EXPECT_EQ(rowsPerStrip, c.rowsPerStrip);
      ASSERT_EQ(TIFFNumberOfStrips(tif.get()), c.stripRows.size());
      ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &byteCounts), 1);
      for (std::size_t s = 0; s < c.stripRows.size(); ++s)
        EXPECT_EQ(byteCounts[s], uint64_t(c.nx) * c.stripRows[s]) << "strip " << s;
    } while (TIFFReadDirectory(tif.get()));
    EXPECT_EQ(pages, c.nz);
  }
}

// Worked out: 1.0 gives 63.75 and so 63, 2.0 gives 191.25 and so 191, and 0.75 gives 31.875 and so
// 31. Bytes follow x within y within z, and no third page exists.
TEST(TiffWriter, PagesHoldTheCubeInOrderWithMinAndMaxStretchedTo0And255)
{
  ScratchFolder dir;
  const std::string path = dir / "bytes.tif";
  // Values 0.5 .. 2.5: bytes trunc((v - 0.5) / 2 * 255).
  const float values[2][2][2] = {{{0.5f, 1.0f}, {1.5f, 2.5f}}, {{2.0f, 0.75f}, {1.25f, 0.5f}}};
  DataCube cube(3);
  FillCube(cube, 2, 2, 2, 1, 1, 1, [&](int x, int y, int z) { return values[z][y][x]; });
  OpenTiff tif = WriteAndOpen(cube, path);
  ASSERT_TRUE(tif);
  EXPECT_EQ(PageBytes(tif.get()), (std::vector<unsigned char>{0, 63, 127, 255}));
  ASSERT_TRUE(TIFFReadDirectory(tif.get()));
  EXPECT_EQ(PageBytes(tif.get()), (std::vector<unsigned char>{191, 31, 95, 0}));
  EXPECT_FALSE(TIFFReadDirectory(tif.get()));
}

// When the minimum equals the maximum, every byte is 0.
TEST(TiffWriter, ConstantCubeIsWrittenAsBytesZero)
{
  ScratchFolder dir;
  const std::string path = dir / "constant.tif";
  DataCube cube(3);
  FillCube(cube, 3, 2, 1, 1, 1, 1, [](int, int, int) { return 7.0f; });
  OpenTiff tif = WriteAndOpen(cube, path);
  ASSERT_TRUE(tif);
  EXPECT_EQ(PageBytes(tif.get()), std::vector<unsigned char>(6, 0));
}

// The range comes from the finite values 0..2 only, so 1 gives 127. +inf clamps to 255, while -inf
// and NaN give 0.
TEST(TiffWriter, MendedNanAndInfiniteValuesNeitherSpoilTheGreyMapNorWrapAround)
{
  ScratchFolder dir;
  const std::string path = dir / "nonfinite.tif";
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::nanf(""), 0.0f, 1.0f, 2.0f, inf, -inf};
  DataCube cube(3);
  FillCube(cube, 6, 1, 1, 1, 1, 1, [&](int x, int, int) { return values[x]; });
  OpenTiff tif = WriteAndOpen(cube, path);
  ASSERT_TRUE(tif);
  EXPECT_EQ(PageBytes(tif.get()), (std::vector<unsigned char>{0, 0, 127, 255, 255, 0}));
}

// One bad x spacing drops both resolution tags, even though y's 0.5 is usable. 1e-300 gives 1000 /
// 1e-300 = 1e303, far beyond float. The description is still written with the spacings as given.
TEST(TiffWriter, MendedResolutionTagsAreLeftOutUnlessBothSpacingsGiveFinitePositiveResolutions)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ScratchFolder dir;
  for (double bad : {0.0, -0.5, nan, inf, 1e-300}) {
    SCOPED_TRACE(bad);
    const std::string path = dir / "resolution.tif";
    DataCube cube(3);
    FillCube(cube, 4, 4, 1, bad, 0.5, 1.0, [](int x, int, int) { return float(x); });
    OpenTiff tif = WriteAndOpen(cube, path);
    ASSERT_TRUE(tif);
    float resolution = 0.0f;
    EXPECT_EQ(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &resolution), 0);
    EXPECT_EQ(TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &resolution), 0);
    const char* description = nullptr;
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description), 1);
    EXPECT_NE(std::string(description).find("<GRIDSPACEING>0.5</GRIDSPACEING>"), std::string::npos);
  }
}

// Six significant digits in %g form, which switches to exponent notation for 0.00001 and 1234567.
// axes[2] is the last dimension, so its spacing line comes right before the closing tags.
TEST(TiffWriter, SpacingsAreWrittenWithSixSignificantDigits)
{
  const std::vector<std::pair<double, std::string>> cases = {
      {0.36, "0.36"}, {1.0, "1"}, {0.123456789, "0.123457"}, {0.00001, "1e-05"},
      {1234567.0, "1.23457e+06"}, {123456.0, "123456"}};
  for (const auto& c : cases) {
    qlmCubeDescription axes[3];
    axes[2].gridSpacing = c.first;
    const std::string text = CubeDescriptionText(axes);
    EXPECT_NE(text.find("       <GRIDSPACEING>" + c.second + "</GRIDSPACEING>\n   </DIMENSION>\n"
                        "</IMAGEDESCRIPTION>\n"),
              std::string::npos)
        << text;
  }
}

// Refused with 1010: values never allocated, a 2-D cube, and any extent of 0. None of these
// creates the file.
TEST(TiffWriter, CubeThatCannotBeAStackIsRefusedWith1010AndNoFile)
{
  ScratchFolder dir;
  const std::string path = dir / "refused.tif";
  DataCube noValues(3);
  noValues.SetCubeSizeAndSpaceing(MakeVector<int>({2, 2, 2}), MakeVector<double>({1, 1, 1}));
  EXPECT_EQ(Write(noValues, path), 1010);

  DataCube flat(2);
  flat.SetCubeSizeAndSpaceing(MakeVector<int>({2, 2}), MakeVector<double>({1, 1}));
  flat.MallocCube();
  EXPECT_EQ(Write(flat, path), 1010);

  for (const auto& extent : {MakeVector<int>({0, 2, 2}), MakeVector<int>({2, 0, 2}),
                             MakeVector<int>({2, 2, 0})}) {
    DataCube empty(3);
    empty.SetCubeSizeAndSpaceing(extent, MakeVector<double>({1, 1, 1}));
    empty.MallocCube();
    EXPECT_EQ(Write(empty, path), 1010);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The progress lines are compared exactly. A path in a missing folder fails at open and leaves no
// file.
TEST(TiffWriter, WriterPrintsItsProgressAndGives1010WhenTheFileCannotBeCreated)
{
  ScratchFolder dir;
  DataCube cube(3);
  FillCube(cube, 2, 2, 2, 1, 1, 1, [](int x, int, int) { return float(x); });
  const std::string path = dir / "progress.tif";
  std::string out;
  ASSERT_EQ(Write(cube, path, &out), 0);
  EXPECT_EQ(out, "Write Tiff File:" + path + "\nWrite Cube\nFinish Write Cube\n");

  const std::string missing = dir / "missing/out.tif";
  EXPECT_EQ(Write(cube, missing, &out), 1010);
  EXPECT_EQ(out, "Write Tiff File:" + missing + "\nWrite Cube\nUnable to open TIFF - file!\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Each page is 200 x 200 = 40000 bytes, so the 50000-byte file size limit stops the second page.
// With SIGXFSZ ignored, the write fails instead of killing the process. The child exits 0 only on
// 1010 with the file removed, and the output must contain the write failure message.
TEST(TiffWriter, MendedFailedWriteGives1010AndLeavesNoPartialFile)
{
  ScratchFolder dir;
  const std::string path = dir / "partial.tif";
  EXPECT_EXIT_WITH_STDOUT(
      {
        DataCube cube(3);
        FillCube(cube, 200, 200, 4, 1, 1, 1, [](int x, int y, int) { return float(x * y); });
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 50000;  // room for the first page only
        setrlimit(RLIMIT_FSIZE, &limit);
        const int result = cube.WriteToTIFF(path.c_str());
        std::exit(result == 1010 && !std::filesystem::exists(path) ? 0 : 2);
      },
      0, "Unable to write TIFF - file!");
}

}  // namespace
