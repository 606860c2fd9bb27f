/*
 * Tests that DataCube::ReadFromTIFF turns a grey TIFF stack back into a float cube, using stacks
 * written by WriteToTIFF or built page by page with the fixture helpers. Each read goes through
 * Read, which captures stdout so that the reader's progress lines can be compared word for word.
 * The return codes tell the cases apart: 0 when the spacing comes from the description, 13001 when
 * it falls back to 1, and 1009 when the stack is refused. DescriptionWithLine builds variants of
 * the writer's description by replacing one line, so each test can break one part of the spacing
 * parse.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <string>
#include <vector>

#include "tiff/TiffCubeFixtures.h"
#include "foundation/tiff/CubeDescription.h"
#include "foundation/tiff/DataCubeTIFFReader.h"
#include "tiff/DeflateOutOfMemory.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Reader = qlmDataCubeTIFFReader<float>;

// Each CaptureStdout is paired with GetCapturedStdout before returning, so the next helper call
// can start its own capture. The text is handed back only when output is given.
int Read(DataCube& cube, const std::string& path, std::string* output = nullptr)
{
  CaptureStdout();
  const int result = cube.ReadFromTIFF(path.c_str());
  const std::string out = GetCapturedStdout();
  if (output != nullptr)
    *output = out;
  return result;
}

// size and spacing are indexed from 1, so index 1 is x and index 3 is z. allocated == 1 shows that
// the read left a value buffer behind.
void ExpectGeometry(DataCube& cube, int nx, int ny, int nz, double dx, double dy, double dz)
{
  EXPECT_EQ(cube.dim, 3);
  ASSERT_EQ(cube.size.length, 3);
  EXPECT_EQ(cube.size[1], nx);
  EXPECT_EQ(cube.size[2], ny);
  EXPECT_EQ(cube.size[3], nz);
  ASSERT_EQ(cube.spacing.length, 3);
  EXPECT_DOUBLE_EQ(cube.spacing[1], dx);
  EXPECT_DOUBLE_EQ(cube.spacing[2], dy);
  EXPECT_DOUBLE_EQ(cube.spacing[3], dz);
  EXPECT_EQ(cube.allocated, 1);
}

// Our description with one line replaced (0-based line number).
std::string DescriptionWithLine(std::size_t line, const std::string& text)
{
  // The axes match PlainStack's 9 x 7 x 3 pages, so any variant can be written onto those pages.
  qlmCubeDescription axes[3];
  const double spacings[3] = {0.36, 0.36, 1.2};
  const int sizes[3] = {9, 7, 3};
  for (int i = 0; i < 3; ++i) {
    axes[i].gridSpacing = spacings[i];
    axes[i].size = sizes[i];
  }
  // The text ends with "\n", so the last piece is empty. The loop below drops that piece and gives
  // every other piece its newline back, so an unchanged list joins back into the exact text.
  std::vector<std::string> lines = Reader::split(CubeDescriptionText(axes), "\n");
  // An index past the end, such as 99, leaves the description as written. The useful indices are
  // 19, 24 and 29, the three GRIDSPACEING lines, and 28, the z SIZE line.
  if (line < lines.size())
    lines[line] = text;
  std::string joined;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    joined += lines[i] + "\n";
  return joined;
}

// Split drops delimiters at the start but keeps empty pieces between delimiters and after a
// trailing one. "\n" alone therefore gives no pieces.
TEST(TiffReader, SplitSkipsLeadingDelimitersAndKeepsEmptyPieces)
{
  using Pieces = std::vector<std::string>;
  const std::vector<std::pair<std::string, Pieces>> cases = {
      {"a\n\nb\n", {"a", "", "b", ""}},
      {"\n\nx", {"x"}},
      {"\n", {}},
      {"", {}},
      {"one", {"one"}},
      {"a\nb", {"a", "b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Reader::split(c.first, "\n"), c.second) << "text: " << c.first;

  qlmCubeDescription axes[3];
  const std::vector<std::string> lines = Reader::split(CubeDescriptionText(axes), "\n");
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[19], "       <GRIDSPACEING>0</GRIDSPACEING>");
  EXPECT_EQ(lines[32], "");
}

// Values run from 0 at (0,0,0) to 246 at (6,4,2). The writer stretches them to bytes 0..255 and
// the reader brings them back as 0..1, hence the division by 246 and a tolerance of one byte step.
TEST(TiffReader, WrittenCubeIsReadBackWithSizeSpacingAndStretchedValues)
{
  ScratchFolder dir;
  const std::string path = dir / "roundtrip.tif";
  // Every page, row and column differs, so a shifted page shows.
  DataCube written(3);
  FillCube(written, 7, 5, 3, 0.36, 0.36, 1.2,
           [](int x, int y, int z) { return float(100 * z + 10 * y + x); });
  CaptureStdout();
  ASSERT_EQ(written.WriteToTIFF(path.c_str()), 0);
  GetCapturedStdout();

  DataCube cube(3);
  std::string out;
  ASSERT_EQ(Read(cube, path, &out), 0);
  // iRes0 marks that the spacing was taken from the description.
  EXPECT_EQ(out, "Start to read tiff\nRead Tiff File:" + path + "\nhere I am3!!\niRes0\n");
  ExpectGeometry(cube, 7, 5, 3, 0.36, 0.36, 1.2);
  const float largest = 100 * 2 + 10 * 4 + 6;
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_NEAR(cube(x, y, z), (100 * z + 10 * y + x) / largest, 1.0 / 255)
            << "at " << x << "," << y << "," << z;
  EXPECT_EQ(cube(0, 0, 0), 0.0f);
  EXPECT_EQ(cube(6, 4, 2), 1.0f);
}

// Only the stretched range comes back: 0.5 reads as 0 and 2.5 as 1, and the original offset and
// scale are lost.
TEST(TiffReader, ValuesHalfToTwoAndAHalfComeBackAsZeroToOne)
{
  ScratchFolder dir;
  const std::string path = dir / "range.tif";
  DataCube written(3);
  FillCube(written, 2, 1, 1, 1, 1, 1, [](int x, int, int) { return x == 0 ? 0.5f : 2.5f; });
  CaptureStdout();
  ASSERT_EQ(written.WriteToTIFF(path.c_str()), 0);
  GetCapturedStdout();
  DataCube cube(3);
  ASSERT_EQ(Read(cube, path), 0);
  EXPECT_EQ(cube(0, 0, 0), 0.0f);
  EXPECT_EQ(cube(1, 0, 0), 1.0f);
}

// PlainStack has no description, so the result is 13001 with spacing 1. The old 2 x 2 x 2 values
// are released ("free" in the output), while start, geometryType and flags are kept.
TEST(TiffReader, ReadingIntoACubeWithValuesReplacesThemAndKeepsStartAndFlags)
{
  ScratchFolder dir;
  const std::string path = dir / "replace.tif";
  std::string error;
  ASSERT_TRUE(WriteTiffPages(path, PlainStack(), error)) << error;
  DataCube cube(3);
  FillCube(cube, 2, 2, 2, 5, 5, 5, [](int, int, int) { return 9.0f; });
  cube.SetStart(1, 2, 3);
  cube.geometryType = BALL;
  std::string out;
  ASSERT_EQ(Read(cube, path, &out), 13001);
  EXPECT_EQ(out, "Start to read tiff\nRead Tiff File:" + path +
                     "\nhere I am3!!\niRes13001\nfree\ndone\n");
  ExpectGeometry(cube, 9, 7, 3, 1.0, 1.0, 1.0);
  ExpectPatternValues(cube);
  EXPECT_EQ(cube.start[1], 1);
  EXPECT_EQ(cube.start[3], 3);
  EXPECT_EQ(cube.geometryType, BALL);
  EXPECT_EQ(cube.flags, 1003);
}

// Every compression is tried with every size and strip height. Seven rows per strip fits the 7-row
// page exactly, three leaves a short last strip, and 1000 puts the whole page in one strip.
TEST(TiffReader, MendedStripsAreDecodedWhateverTheirCompression)
{
  const std::vector<std::pair<const char*, uint16_t>> compressions = {
      {"none", COMPRESSION_NONE},
      {"LZW", COMPRESSION_LZW},
      {"Deflate", COMPRESSION_ADOBE_DEFLATE},
      {"PackBits", COMPRESSION_PACKBITS},
  };
  // The pages of 300 x 200 voxels in one strip are larger than the strips of
  // about 8 KB libtiff cuts an uncompressed strip into unless told not to:
  // the reader reads the file's own strips.
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{9, 7}, {300, 200}};
  ScratchFolder dir;
  for (const auto& c : compressions) {
    for (const auto& size : sizes) {
      for (uint32_t rowsPerStrip : {1u, 3u, 7u, 1000u}) {
        SCOPED_TRACE(std::string(c.first) + ", " + std::to_string(size.first) + " x " +
                     std::to_string(size.second) + ", rows per strip " +
                     std::to_string(rowsPerStrip));
        std::vector<TiffPage> pages = PlainStack();
        for (TiffPage& p : pages) {
          p.width = size.first;
          p.height = size.second;
          p.compression = c.second;
          p.rowsPerStrip = rowsPerStrip;
        }
        const std::string path = dir / "compressed.tif";
        std::string error;
        ASSERT_TRUE(WriteTiffPages(path, pages, error)) << error;
        DataCube cube(3);
        ASSERT_EQ(Read(cube, path), 13001);
        ExpectGeometry(cube, int(size.first), int(size.second), 3, 1.0, 1.0, 1.0);
        ExpectPatternValues(cube);
      }
    }
  }
}

// One description case: the tags written on every page, the expected return code and the spacing
// expected to be read.
struct DescriptionCase
{
  const char* what;
  std::string software;
  std::string description;
  int result;
  double dx, dy, dz;
};

TEST(TiffReader, SpacingComesFromTheDescriptionOnlyWhenItHoldsThreeFinitePositiveNumbers)
{
  // An out-of-range index gives the writer's description unchanged.
  const std::string ours = DescriptionWithLine(99, "");
  std::string shortText;
  for (int i = 0; i < 29; ++i)
    shortText += "<GRIDSPACEING>2</GRIDSPACEING>\n";
  const std::vector<DescriptionCase> cases = {
      {"our description", "Quelm", ours, 0, 0.36, 0.36, 1.2},
      {"another program's description", "tifffile.py", ours, 13001, 1, 1, 1},
      {"software that only starts with Quelm", "Quelm 2", ours, 13001, 1, 1, 1},
      {"no description", "Quelm", "", 13001, 1, 1, 1},
      {"no software", "", ours, 13001, 1, 1, 1},
      {"29 lines", "Quelm", shortText, 13001, 1, 1, 1},
      {"other element names, taken by position", "Quelm",
       DescriptionWithLine(24, "<FOO>0.25</FOO>"), 0, 0.36, 0.25, 1.2},
      {"spacing 0", "Quelm", DescriptionWithLine(19, "<GRIDSPACEING>0</GRIDSPACEING>"), 13001,
       1, 1, 1},
      {"negative spacing", "Quelm", DescriptionWithLine(24, "<GRIDSPACEING>-1</GRIDSPACEING>"),
       13001, 1, 1, 1},
      {"NaN spacing", "Quelm", DescriptionWithLine(29, "<GRIDSPACEING>nan</GRIDSPACEING>"),
       13001, 1, 1, 1},
      {"infinite spacing", "Quelm", DescriptionWithLine(29, "<GRIDSPACEING>inf</GRIDSPACEING>"),
       13001, 1, 1, 1},
      {"spacing beyond double", "Quelm",
       DescriptionWithLine(19, "<GRIDSPACEING>1e999</GRIDSPACEING>"), 13001, 1, 1, 1},
      {"text for a spacing", "Quelm", DescriptionWithLine(19, "<GRIDSPACEING>abc</GRIDSPACEING>"),
       13001, 1, 1, 1},
      {"line without brackets", "Quelm", DescriptionWithLine(19, "0.36"), 13001, 1, 1, 1},
      {"line without closing bracket", "Quelm", DescriptionWithLine(24, "<GRIDSPACEING>0.5"),
       13001, 1, 1, 1},
      {"line with '<' only before '>'", "Quelm", DescriptionWithLine(29, "<A>"), 13001, 1, 1, 1},
  };
  ScratchFolder dir;
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TiffPage> pages = PlainStack();
    for (TiffPage& p : pages) {
      p.software = c.software;
      p.description = c.description;
    }
    const std::string path = dir / "description.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, pages, error)) << error;
    DataCube cube(3);
    ASSERT_EQ(Read(cube, path), c.result);
    ExpectGeometry(cube, 9, 7, 3, c.dx, c.dy, c.dz);
    ExpectPatternValues(cube);
  }
}

// Mended: a stack whose description states more z planes than it has pages
// (a stack cut in z, such as a page range copied out of a filtered stack) was
// refused as unreadable. The z size of the description is not used: the
// pages that the file holds are the stack, with the description's spacing.
TEST(TiffReader, MendedStackCutInZIsReadAsThePagesItHolds)
{
  // The z sizes range from more than the pages, past int and past 32 bits, down to fewer than the
  // pages. All of them give the three pages that are present.
  ScratchFolder dir;
  const std::string path = dir / "cut.tif";
  for (const char* zSize : {"24", "4", "2147483647", "99999999999", "3", "1"}) {
    SCOPED_TRACE(std::string("description states z size ") + zSize);
    std::vector<TiffPage> pages = PlainStack();
    for (TiffPage& p : pages) {
      p.software = "Quelm";
      p.description = DescriptionWithLine(28, std::string("       <SIZE>") + zSize + "</SIZE>");
    }
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, pages, error)) << error;
    DataCube cube(3);
    std::string out;
    ASSERT_EQ(Read(cube, path, &out), 0) << out;
    ExpectGeometry(cube, 9, 7, 3, 0.36, 0.36, 1.2);
    ExpectPatternValues(cube);
  }

  // A five-page stack as the writer makes it, its page chain ended cleanly
  // after the first `kept` pages: those pages read as the whole stack.
  const std::string whole = dir / "whole.tif";
  // The writer's own five-page stack, with unequal spacings so that each spacing is seen to come
  // back.
  DataCube written(3);
  FillCube(written, 40, 30, 5, 0.5, 0.25, 2.0,
           [](int x, int y, int z) { return float(x + 40 * y + 1200 * z); });
  CaptureStdout();
  ASSERT_EQ(written.WriteToTIFF(whole.c_str()), 0);
  GetCapturedStdout();
  DataCube full(3);
  ASSERT_EQ(Read(full, whole), 0);
  // The values must equal those from the full read exactly, because each byte reads back as the
  // same value however many pages follow it.
  for (int kept = 1; kept <= 4; ++kept) {
    SCOPED_TRACE(std::to_string(kept) + " of 5 pages kept");
    TiffFileEdit cut(whole);
    ASSERT_EQ(cut.Pages(), 5u);
    cut.SetNextPage(kept, 0);
    std::string error;
    ASSERT_TRUE(cut.Save(path, error)) << error;
    DataCube cube(3);
    std::string out;
    ASSERT_EQ(Read(cube, path, &out), 0) << out;
    ExpectGeometry(cube, 40, 30, kept, 0.5, 0.25, 2.0);
    for (int z = 0; z < kept; ++z)
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
          ASSERT_EQ(cube(x, y, z), full(x, y, z)) << "at " << x << "," << y << "," << z;
  }
}

// A refused stack: its pages and a piece of text the output must contain.
struct RefusedCase
{
  const char* what;
  std::vector<TiffPage> pages;
  const char* message;
};

// Plain pages, each changed.
std::vector<TiffPage> With(void (*change)(TiffPage&))
{
  std::vector<TiffPage> pages = PlainStack();
  for (TiffPage& p : pages)
    change(p);
  return pages;
}

// Plain pages, page `page` (from 0) of other bits per sample.
std::vector<TiffPage> WithOddPage(std::size_t page, std::uint16_t bitsPerSample)
{
  std::vector<TiffPage> pages = PlainStack();
  pages[page].bitsPerSample = bitsPerSample;
  return pages;
}

// Refused on any page, before anything is read.
TEST(TiffReader, StacksOfUnsupportedTypeAreRefusedWith1009AndLeaveTheCube)
{
  const char* unsupported = "iRes13004\nTIFF - type is not supported!\n";
  const std::vector<RefusedCase> cases = {
      {"RGB", With([](TiffPage& s) {
         s.photometric = PHOTOMETRIC_RGB;
         s.samplesPerPixel = 3;
       }),
       unsupported},
      {"RGB tag on one sample", With([](TiffPage& s) { s.photometric = PHOTOMETRIC_RGB; }),
       unsupported},
      {"16-bit", With([](TiffPage& s) { s.bitsPerSample = 16; }), unsupported},
      {"two samples per pixel", With([](TiffPage& s) { s.samplesPerPixel = 2; }), unsupported},
      {"tiled", With([](TiffPage& s) {
         // TIFF tile edges are multiples of 16, so a 16-pixel tile is the smallest valid tiling.
         s.width = 32;
         s.height = 32;
         s.tileEdge = 16;
       }),
       unsupported},
      {"a later 16-bit page", WithOddPage(2, 16), unsupported},
      {"a later 1-bit page", WithOddPage(1, 1), unsupported},
  };
  ScratchFolder dir;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "refused.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    DataCube cube(3);
    FillCube(cube, 2, 2, 2, 5, 5, 5, [](int, int, int) { return 9.0f; });
    // Keeping the pointer shows that the buffer was neither freed nor replaced.
    const float* values = cube.data;
    std::string out;
    EXPECT_EQ(Read(cube, path, &out), 1009);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("here I am3!!"), std::string::npos) << out;
    EXPECT_EQ(cube.data, values);
    EXPECT_EQ(cube.size[1], 2);
    EXPECT_EQ(cube.spacing[1], 5.0);
    EXPECT_EQ(cube(1, 1, 1), 9.0f);
  }
}

// The first page is 9 x 7. An 8 x 7 page of bytes 1 is then appended as seven one-row strips.
TEST(TiffReader, StackWhoseSecondPageIsNarrowerIsRefusedAsOfDifferentSizes)
{
  ScratchFolder dir;
  const std::string first = dir / "first.tif";
  const std::string path = dir / "mixed.tif";
  std::string error;
  ASSERT_TRUE(WriteTiffPages(path, {PlainPage()}, error)) << error;
  // Append a narrower page.
  TIFF* tif = TIFFOpen(path.c_str(), "a");
  ASSERT_NE(tif, nullptr);
  std::vector<unsigned char> row(8, 1);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 7);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  for (uint32_t s = 0; s < 7; ++s)
    ASSERT_GE(TIFFWriteEncodedStrip(tif, s, row.data(), row.size()), 0);
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);

  DataCube cube(3);
  std::string out;
  // The size mismatch is reported with both pages' sizes, then as 13003. A fresh cube stays
  // without values.
  EXPECT_EQ(Read(cube, path, &out), 1009);
  EXPECT_EQ(out, "Start to read tiff\nRead Tiff File:" + path +
                     "\nTIFF - page 2 is 8 x 7 voxels, page 1 is 9 x 7!"
                     "\niRes13003\nSlices int TIFF - stack are of different sizes!\n");
  EXPECT_EQ(cube.data, nullptr);
  EXPECT_EQ(cube.allocated, 0);
}

// Passes when the child process exits with code 0. The lambda's result is 13001 from a read
// without a description.
TEST(TiffReader, RunningOutOfMemoryForDeflateStripsThrowsBadAllocFaultMended)
{
  // A failed buffer was reported as "page 1 cannot be read (Cannot allocate
  // memory)" and "Unable to open TIFF - file!"; Dorvane says "No Memory
  // left! Quit!" with status 1 on std::bad_alloc.
  SKIP_UNDER_ADDRESS_SANITIZER("the reader is run under a capped address space");
  // A fresh process: OpenMP's threads do not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder dir;
  EXPECT_EXIT(ExitWhetherLargeStripsThrowBadAlloc(dir.Path(),
                                                 [](const std::string& path) {
                                                   // The reader's progress lines go to stderr in the
                                                   // child.
                                                   std::cout.rdbuf(std::cerr.rdbuf());
                                                   DataCube cube(3);
                                                   // Read without a description.
                                                   return cube.ReadFromTIFF(path.c_str()) == 13001;
                                                 }),
      ::testing::ExitedWithCode(0), "");
}

// A missing file gives message 13002 and the same 1009 as a refused stack.
TEST(TiffReader, MissingFileIsRefusedAsUnableToOpen)
{
  ScratchFolder dir;
  DataCube cube(3);
  std::string out;
  EXPECT_EQ(Read(cube, dir / "absent.tif", &out), 1009);
  EXPECT_NE(out.find("\niRes13002\nUnable to open TIFF - file!\n"), std::string::npos) << out;
}

}  // namespace
