#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

#include "tiff/TiffCubeFixtures.h"

// Damaged or hostile stacks: each must be refused with 1009 and its code,
// leaving the cube as it was; none may crash the reader or yield a cube.
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const char* const kUnableToRead = "iRes13002\nUnable to open TIFF - file!\n";

// A stack of three 40 x 30 pages as the writer makes it.
std::vector<unsigned char> WrittenStack(const ScratchFolder& dir)
{
  const std::string path = dir / "written.tif";
  DataCube cube(3);
  FillCube(cube, 40, 30, 3, 0.5, 0.5, 2.0, [](int x, int y, int z) { return float(x + y + z); });
  CaptureStdout();
  const int result = cube.WriteToTIFF(path.c_str());
  GetCapturedStdout();
  EXPECT_EQ(result, 0);
  return FileBytes(path);
}

void ExpectRefused(const std::string& path, const char* message)
{
  DataCube cube(3);
  FillCube(cube, 2, 2, 2, 5, 5, 5, [](int, int, int) { return 9.0f; });
  const float* values = cube.data;
  CaptureStdout();
  const int result = cube.ReadFromTIFF(path.c_str());
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(result, 1009);
  EXPECT_NE(out.find(message), std::string::npos) << out;
  EXPECT_EQ(cube.data, values);
  EXPECT_EQ(cube.size[1], 2);
  EXPECT_EQ(cube.size[3], 2);
  EXPECT_EQ(cube.spacing[1], 5.0);
  EXPECT_EQ(cube(1, 1, 1), 9.0f);
}

TEST(TiffHostileFiles, StackTruncatedAnywhereIsRefused)
{
  ScratchFolder dir;
  const std::vector<unsigned char> whole = WrittenStack(dir);
  TiffFileEdit chain(dir / "written.tif");
  ASSERT_EQ(chain.Pages(), 3u);
  const std::vector<std::size_t> cuts = {
      0, 4, 8, 9,                          // header, first strip
      600,                                 // inside the first page's pixels
      chain.PageOffset(1) + 6,             // inside the first directory
      chain.PageOffset(2) - 100,           // inside the second page's pixels
      chain.PageOffset(3) - 1,             // last page's pixels, one byte short
      chain.PageOffset(3) + 20,            // inside the last directory
  };
  for (std::size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    const std::string path = dir / "truncated.tif";
    WriteFileBytes(path, std::vector<unsigned char>(whole.begin(), whole.begin() + cut));
    ExpectRefused(path, kUnableToRead);
  }
}

struct ChainEdit
{
  const char* what;
  int page;  // whose next-page field is rewritten, from 1
  std::function<uint64_t(TiffFileEdit&)> next;
};

// A chain that ends cleanly before the pages the description states is a
// shorter stack, read as such (TiffReaderTest).
TEST(TiffHostileFiles, MendedCutOrLoopingDirectoryChainIsRefusedNotReadAsAShorterStack)
{
  const std::vector<ChainEdit> edits = {
      {"first page points past the end", 1, [](TiffFileEdit& e) { return e.Size() + 4096; }},
      {"last page points back to the first", 3, [](TiffFileEdit& e) { return e.PageOffset(1); }},
      {"last page points back to the second", 3, [](TiffFileEdit& e) { return e.PageOffset(2); }},
      {"second page points to itself", 2, [](TiffFileEdit& e) { return e.PageOffset(2); }},
      {"first page points to itself", 1, [](TiffFileEdit& e) { return e.PageOffset(1); }},
  };
  ScratchFolder dir;
  WrittenStack(dir);
  const std::string path = dir / "chain.tif";
  for (const ChainEdit& c : edits) {
    SCOPED_TRACE(c.what);
    TiffFileEdit edit(dir / "written.tif");
    ASSERT_EQ(edit.Pages(), 3u);
    edit.SetNextPage(c.page, c.next(edit));
    std::string error;
    ASSERT_TRUE(edit.Save(path, error)) << error;
    ExpectRefused(path, kUnableToRead);
  }
}

// One page whose header claims width x length voxels, written with a single
// strip of `stripBytes` bytes.
void WriteClaimingStack(const std::string& path, uint32_t width, uint32_t length,
                        std::size_t stripBytes, uint16_t compression = COMPRESSION_NONE)
{
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, length);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  std::vector<unsigned char> strip(stripBytes, 7);
  ASSERT_EQ(TIFFWriteRawStrip(tif, 0, strip.data(), strip.size()),
            static_cast<tmsize_t>(strip.size()));
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
}

TEST(TiffHostileFiles, HeaderClaimingMoreVoxelsThanTheFileHoldsOrNoneIsRefused)
{
  ScratchFolder dir;
  const std::string path = dir / "claims.tif";
  WriteClaimingStack(path, 2000, 2000, 100);
  ExpectRefused(path, kUnableToRead);

  // Beyond what a cube can hold. Uncompressed, libtiff would replace the
  // strip's byte count; compressed, the first strip's bytes cannot hold the
  // rows. Both are refused before the cube's size is.
  WriteClaimingStack(path, 60000, 60000, 100, COMPRESSION_ADOBE_DEFLATE);
  ExpectRefused(path, "TIFF - page 1 is damaged: strip 1 of ");

  for (uint16_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH}) {
    SCOPED_TRACE("zero in tag " + std::to_string(tag));
    WriteClaimingStack(path, 10, 10, 100);
    TiffFileEdit edit(path);
    edit.SetListValue(1, tag, 0, 0);
    std::string error;
    ASSERT_TRUE(edit.Save(path, error)) << error;
    ExpectRefused(path, kUnableToRead);
  }
}

TEST(TiffHostileFiles, StripByteCountsBeyondTheFileAreRefusedAndLeaveTheCubeFaultMended)
{
  // libtiff set such counts aside with a warning and read the strips at
  // sizes of its own: the counts the file states were never checked.
  ScratchFolder dir;
  const std::string path = dir / "bytecounts.tif";
  std::vector<TiffPage> pages = PlainStack();
  for (TiffPage& p : pages)
    p.rowsPerStrip = 7;
  std::string error;
  ASSERT_TRUE(WriteTiffPages(path, pages, error)) << error;
  // Rewrite the StripByteCounts entry (tag 279, one LONG) of every page.
  TiffFileEdit edit(path);
  for (int page = 1; page <= static_cast<int>(edit.Pages()); ++page)
    edit.SetValue(page, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 0x7ffffff0u);
  ASSERT_TRUE(edit.Save(path, error)) << error;
  ExpectRefused(path, "TIFF - libtiff replaced the strip byte counts of page 1 with its own "
                      "estimate (TIFFReadDirectory: Bogus \"StripByteCounts\" field, ignoring and "
                      "calculating from imagelength)!\niRes13002\n");
}

TEST(TiffHostileFiles, PagesWhoseStripListsLibtiffPadsOrCutsAreRefusedFaultMended)
{
  // libtiff pads a short list with zeros and only warns: the reader read the
  // rows it lacked from the file's header and reported success. It cuts a
  // long list without a word. Four 16 x 16 pages of one row a strip.
  auto count = [](int page, uint16_t tag, uint32_t entries) {
    return [=](TiffFileEdit& e) { e.SetCount(page, tag, entries); };
  };
  // The copy takes the place of the PlanarConfiguration entry, after the
  // original.
  auto twoOffsetLists = [](int halved) {
    return [halved](TiffFileEdit& e) {
      e.CopyEntry(2, TIFFTAG_STRIPOFFSETS, TIFFTAG_PLANARCONFIG);
      e.SetCount(2, TIFFTAG_STRIPOFFSETS, 8, halved);
    };
  };

  struct Case
  {
    const char* what;
    std::function<void(TiffFileEdit&)> edit;
    std::string refusal;  // empty: read as written
  };
  const std::string unable = kUnableToRead;
  const std::vector<Case> cases = {
      {"the strip offsets of page 2 one short", count(2, TIFFTAG_STRIPOFFSETS, 15),
       "TIFF - page 2 lists 15 strip offsets, but its 16 rows in strips of 1 need 16!\n" + unable},
      {"the strip byte counts of page 4 one short", count(4, TIFFTAG_STRIPBYTECOUNTS, 15),
       "TIFF - page 4 lists 15 strip byte counts, but its 16 rows in strips of 1 need 16!\n" +
           unable},
      {"the strip offsets of page 1 one too many", count(1, TIFFTAG_STRIPOFFSETS, 17),
       "TIFF - page 1 lists 17 strip offsets, but its 16 rows in strips of 1 need only 16!\n" +
           unable},
      {"the strip byte counts of page 3 one too many", count(3, TIFFTAG_STRIPBYTECOUNTS, 17),
       "TIFF - page 3 lists 17 strip byte counts, but its 16 rows in strips of 1 need only 16!\n" +
           unable},
      {"two StripOffsets entries on page 2, the first listing half the strips", twoOffsetLists(0),
       "TIFF - page 2 lists 8 strip offsets, but its 16 rows in strips of 1 need 16!\n" + unable},
      {"two StripOffsets entries on page 2, the second listing half the strips", twoOffsetLists(1),
       ""},
      {"a strip of page 3 of 8 bytes for its row of 16",
       [](TiffFileEdit& e) { e.SetListValue(3, TIFFTAG_STRIPBYTECOUNTS, 5, 8); }, unable},
  };
  ScratchFolder dir;
  const std::string path = dir / "lists.tif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, RowStripStack(), error)) << error;
    TiffFileEdit edit(path);
    c.edit(edit);
    ASSERT_TRUE(edit.Save(path, error)) << error;
    if (!c.refusal.empty()) {
      ExpectRefused(path, c.refusal.c_str());
      continue;
    }
    DataCube cube(3);
    CaptureStdout();
    const int result = cube.ReadFromTIFF(path.c_str());
    GetCapturedStdout();
    ASSERT_EQ(result, 13001);
    ASSERT_EQ(cube.size[1], 16);
    ASSERT_EQ(cube.size[2], 16);
    ASSERT_EQ(cube.size[3], 4);
    ExpectPatternValues(cube);
  }
}

TEST(TiffHostileFiles, CompressedStripsCutShortAreRefused)
{
  ScratchFolder dir;
  for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
    SCOPED_TRACE(compression);
    const std::string path = dir / "compressed.tif";
    TiffPage page = PlainPage();
    page.width = 64;
    page.height = 64;
    page.rowsPerStrip = 64;
    page.compression = compression;
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, {page, page}, error)) << error;
    TiffFileEdit edit(path);
    ASSERT_EQ(edit.Pages(), 2u);
    // Halve the StripByteCounts of the second page.
    edit.SetListValue(2, TIFFTAG_STRIPBYTECOUNTS, 0,
                      edit.ListValue(2, TIFFTAG_STRIPBYTECOUNTS, 0) / 2);
    ASSERT_TRUE(edit.Save(path, error)) << error;
    ExpectRefused(path, kUnableToRead);
  }
}

}  // namespace
