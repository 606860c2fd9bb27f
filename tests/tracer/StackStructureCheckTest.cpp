// The page-structure check that runs before ITK reads a stack: stacks that
// ITK would read wrongly, or never finish reading, are refused with a reason.
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

#include "ColourMaps.h"
#include "FixtureStacks.h"
#include "SpecialFiles.h"
#include "SpindlowRun.h"
#include "TiffFileEdit.h"
#include "TiffPageEdits.h"
#include "TiffPagesWriter.h"
#include "tiff/DeflateOutOfMemory.h"
#include "tracer/StackStructureCheck.h"

namespace
{
TiffPage Page(std::uint32_t width, std::uint32_t height, std::uint16_t bits = 8,
              std::uint16_t format = SAMPLEFORMAT_UINT, std::uint16_t samples = 1)
{
  TiffPage p;
  p.width = width;
  p.height = height;
  p.bitsPerSample = bits;
  p.sampleFormat = format;
  p.samplesPerPixel = samples;
  return p;
}

struct StackCase
{
  const char* what;
  std::vector<TiffPage> pages;
  const char* reason; // nullptr: accepted
};

// Writes each case's pages and checks the verdict and the reason.
template <class Cases>
void ExpectChecks(const Cases& cases)
{
  ScratchFolder dir;
  for (const StackCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "stack.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    std::ostringstream out;
    const int result = CheckStackStructure(path.c_str(), out);
    if (c.reason == nullptr)
    {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out.str(), "");
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out.str().rfind("The stack " + path + " cannot be traced: ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find(c.reason), std::string::npos) << out.str();
  }
}

TEST(StackStructureCheck, StacksItsReaderMisreadsAreRefusedWithTheirReason)
{
  const StackCase cases[] = {
      {"three equal 8-bit pages", {Page(16, 12), Page(16, 12), Page(16, 12)}, nullptr},
      {"one page", {Page(16, 12)}, nullptr},
      {"16-bit pages", {Page(16, 12, 16), Page(16, 12, 16)}, nullptr},
      {"float pages", {Page(16, 12, 32, SAMPLEFORMAT_IEEEFP), Page(16, 12, 32, SAMPLEFORMAT_IEEEFP)},
       nullptr},
      {"a later page narrower than the first", {Page(16, 12), Page(16, 12), Page(8, 12)},
       "page 3 is 8 x 12 voxels, page 1 is 16 x 12; all pages must have one size"},
      {"a later page wider than the first", {Page(16, 12), Page(32, 12)},
       "page 2 is 32 x 12 voxels"},
      {"a later page taller than the first", {Page(16, 12), Page(16, 20)},
       "page 2 is 16 x 20 voxels"},
      {"a first page smaller than the others", {Page(8, 8), Page(16, 12), Page(16, 12)},
       "page 2 is 16 x 12 voxels, page 1 is 8 x 8"},
      {"RGB pages", {Page(16, 12, 8, SAMPLEFORMAT_UINT, 3)},
       "page 1 has 3 samples per voxel; the tracer reads one"},
      {"an RGB page after a grey one", {Page(16, 12), Page(16, 12, 8, SAMPLEFORMAT_UINT, 3)},
       "page 2 has 3 samples per voxel"},
      {"an 8-bit page and a float page", {Page(16, 12), Page(16, 12, 32, SAMPLEFORMAT_IEEEFP)},
       "page 2 holds 32-bit floating point voxels, page 1 unsigned 8-bit integer voxels"},
      {"an 8-bit page and a 16-bit page", {Page(16, 12), Page(16, 12, 16)},
       "all pages must have one voxel format"},
      {"unsigned 32-bit voxels", {Page(16, 12, 32), Page(16, 12, 32)},
       "its voxels are unsigned 32-bit integer values, which the image reader cannot read"},
      {"signed 32-bit voxels", {Page(16, 12, 32, SAMPLEFORMAT_INT)},
       "its voxels are signed 32-bit integer values"},
  };
  ExpectChecks(cases);
}

TEST(StackStructureCheck, CompressedStacksLibtiffDecodesAreAccepted)
{
  auto compressed = [](std::uint16_t compression, std::uint16_t bits, std::uint32_t rowsPerStrip) {
    TiffPage p = Page(40, 30, bits);
    p.squareHalfEdge = 5;
    p.compression = compression;
    p.rowsPerStrip = rowsPerStrip;
    return std::vector<TiffPage>(3, p);
  };
  const StackCase cases[] = {
      {"LZW", compressed(COMPRESSION_LZW, 8, 0), nullptr},
      {"Deflate in strips of 8 rows", compressed(COMPRESSION_ADOBE_DEFLATE, 8, 8), nullptr},
      {"PackBits", compressed(COMPRESSION_PACKBITS, 8, 0), nullptr},
      {"16-bit LZW in strips of 7 rows", compressed(COMPRESSION_LZW, 16, 7), nullptr},
  };
  ExpectChecks(cases);
}

TEST(StackStructureCheck, BillionsOfRowsAndUndecodableCompressionsAreRefusedQuicklyFaultMended)
{
  // libtiff cannot read the pages of the first three (ITK's own libtiff
  // counted the looping chain's pages for ever, or reserved 4.2 GB); it
  // reads those of the next three with a warning and pads their strip lists
  // with zeros. The NeXT scheme decodes 2-bit pages only: ITK's libtiff
  // decoded these pages into noise.
  struct Patch
  {
    int page; // 0: every page
    std::uint16_t tag;
    std::uint32_t value;
  };
  struct Case
  {
    const char* what;
    std::vector<TiffPage> pages;
    std::vector<Patch> patches;
    int loopTo; // 0: the chain ends
    const char* reason;
  };
  const Case cases[] = {
      {"every page 2^31 - 1 rows high", FiftyKilobyteStack(), {{0, 257, 2147483647u}}, 0,
       "libtiff cannot open it (TIFFFetchStripThing: Incorrect count for \"StripOffsets\")."},
      {"page 1 2^31 rows high, the last page pointing back to it", FiftyKilobyteStack(),
       {{1, 257, 2147483648u}}, 1,
       "libtiff cannot open it (TIFFFetchStripThing: Incorrect count for \"StripOffsets\")."},
      {"page 3 2^31 - 1 rows high", FiftyKilobyteStack(), {{3, 257, 2147483647u}}, 0,
       "its page chain is broken after page 2 (TIFFFetchStripThing: Incorrect count for "
       "\"StripOffsets\")."},
      {"page 2 a million rows high", FiftyKilobyteStack(), {{2, 257, 1u << 20}}, 0,
       "page 2 lists 6 strip offsets, but its 1048576 rows in strips of 8 need 131072."},
      {"LZW page 1 64 rows high", FiftyKilobyteStack(COMPRESSION_LZW), {{1, 257, 64}}, 0,
       "page 1 lists 6 strip offsets, but its 64 rows in strips of 8 need 8."},
      {"the strip byte counts of page 4 cut to one", FiftyKilobyteStack(), {{4, 279, 3000}}, 0,
       "page 4 lists 1 strip byte counts, but its 48 rows in strips of 8 need 6."},
      {"8-bit LZW pages tagged NeXT", FiftyKilobyteStack(COMPRESSION_LZW), {{0, 259, 32766}}, 0,
       "libtiff cannot decode page 1, compressed with scheme 32766 (NeXTPreDecode: Unsupported "
       "BitsPerSample = 8)."},
      {"16-bit pages tagged NeXT", FiftyKilobyteStack(COMPRESSION_NONE, 16), {{0, 259, 32766}}, 0,
       "libtiff cannot decode page 1, compressed with scheme 32766 (NeXTPreDecode: Unsupported "
       "BitsPerSample = 16)."},
      {"page 5 tagged with an unknown scheme", FiftyKilobyteStack(COMPRESSION_LZW),
       {{5, 259, 40000}}, 0, "page 5 is compressed with scheme 40000, which libtiff cannot decode."},
  };
  ScratchFolder dir;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "hostile.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    for (const Patch& patch : c.patches)
    {
      ASSERT_TRUE(SetPageTag(path, patch.page, patch.tag, patch.value, error)) << error;
    }
    if (c.loopTo != 0)
    {
      ASSERT_TRUE(PointLastPageTo(path, c.loopTo, error)) << error;
    }
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckStackStructure(path.c_str(), out), -1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 1.0);
    EXPECT_EQ(out.str(), "The stack " + path + " cannot be traced: " + c.reason + "\n");
  }
}

// A stack of two 16 x 16 pages, one row per strip (16 strips a page), with a
// blob in the middle.
std::vector<TiffPage> SixteenStripPages()
{
  TiffPage p = Page(16, 16);
  p.rowsPerStrip = 1;
  p.squareHalfEdge = 3;
  return std::vector<TiffPage>(2, p);
}

struct EditCase
{
  const char* what;
  const char* mode; // libtiff's mode for writing the stack
  std::vector<TiffPage> pages;
  std::function<void(TiffFileEdit&)> edit;
  std::string reason; // empty: accepted
};

// Writes each case's pages, edits their bytes, and checks the verdict and the
// whole refusal (or its start).
void ExpectEditedChecks(const std::vector<EditCase>& cases)
{
  ScratchFolder dir;
  for (const EditCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "edited.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error, c.mode)) << error;
    TiffFileEdit edit(path);
    c.edit(edit);
    ASSERT_TRUE(edit.Save(path, error)) << error;
    std::ostringstream out;
    const int result = CheckStackStructure(path.c_str(), out);
    if (c.reason.empty())
    {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out.str(), "");
      continue;
    }
    EXPECT_EQ(result, -1);
    // A reason without its final full stop is the start of the refusal.
    const std::string refusal = "The stack " + path + " cannot be traced: " + c.reason;
    if (c.reason.back() == '.')
      EXPECT_EQ(out.str(), refusal + "\n");
    else
      EXPECT_EQ(out.str().rfind(refusal, 0), 0u) << out.str();
  }
}

TEST(StackStructureCheck, StripListsAreCountedAsLibtiffReadsThemFaultMended)
{
  // libtiff keeps the first of two entries of a tag: a second entry listing
  // half the strips is no fault. Byte orders and BigTIFF are read alike.
  // The lists the check refuses are cases of SharedPageRulesTest, run
  // through both programs.
  const std::vector<EditCase> cases = {
      {"two StripOffsets entries, the second listing half the strips", "w", SixteenStripPages(),
       [](TiffFileEdit& e) {
         // The copy takes the place of the SampleFormat entry, after the original.
         e.CopyEntry(2, TIFFTAG_STRIPOFFSETS, TIFFTAG_SAMPLEFORMAT);
         e.SetCount(2, TIFFTAG_STRIPOFFSETS, 8, 1);
       },
       ""},
      {"big-endian", "wb", SixteenStripPages(), [](TiffFileEdit&) {}, ""},
      {"BigTIFF", "w8", SixteenStripPages(), [](TiffFileEdit&) {}, ""},
      {"big-endian BigTIFF", "wb8", SixteenStripPages(), [](TiffFileEdit&) {}, ""},
  };
  ExpectEditedChecks(cases);
}

TEST(StackStructureCheck, LargeUncompressedStripsAreCountedAsTheFileListsThem)
{
  // libtiff cuts a large uncompressed strip into strips of about 8 KB when
  // it opens a file for reading; the lists count the file's strips.
  TiffPage big = Page(300, 200);
  big.squareHalfEdge = 20;
  TiffPage bigInTwoStrips = big;
  bigInTwoStrips.rowsPerStrip = 100;
  const StackCase cases[] = {
      {"one strip of 60 KB a page", {big, big}, nullptr},
      {"two strips of 30 KB a page", {bigInTwoStrips, bigInTwoStrips}, nullptr},
  };
  ExpectChecks(cases);
}

TEST(StackStructureCheck, OneSamplePagesOfColourKindsAreRefusedBeforeITKReadsThemFaultMended)
{
  // ITK's reader takes such pages through libtiff's RGBA path: it read a
  // CIELab stack past the end of a buffer (a crash on larger stacks) and
  // traced it; it refused the other kinds with an exception of its own.
  const TiffPage small = Page(8, 8);
  auto kindOfPage = [](int page, std::uint16_t kind) {
    return [page, kind](TiffFileEdit& e) {
      e.SetValue(page, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, kind);
    };
  };
  auto kindOfBothPages = [](std::uint16_t kind) {
    return [kind](TiffFileEdit& e) {
      e.SetValue(1, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, kind);
      e.SetValue(2, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, kind);
    };
  };
  std::vector<EditCase> cases;
  for (std::uint16_t kind : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_RGB})
    cases.push_back({"grey, binary and RGB kinds", "w", {small, small}, kindOfBothPages(kind), ""});
  // The image reader decides from the first page how it reads every page.
  cases.push_back({"a binary first page of a grey stack", "w", {small, small},
                   kindOfPage(1, PHOTOMETRIC_MINISWHITE),
                   "page 2 has photometric interpretation 1, page 1 0; all pages must have one."});
  // libtiff reads a palette page without a colour map as grey.
  cases.push_back({"palette pages without a colour map", "w", {small, small},
                   kindOfBothPages(PHOTOMETRIC_PALETTE),
                   "page 1 stores PhotometricInterpretation as 3, but libtiff decodes it with 1."});
  struct Colour
  {
    std::uint16_t kind;
    int page;
  };
  for (const Colour c : {Colour{PHOTOMETRIC_CIELAB, 1}, Colour{PHOTOMETRIC_CIELAB, 2},
                         Colour{PHOTOMETRIC_MASK, 1}, Colour{PHOTOMETRIC_SEPARATED, 1},
                         Colour{PHOTOMETRIC_ICCLAB, 1}, Colour{PHOTOMETRIC_ITULAB, 1},
                         Colour{PHOTOMETRIC_LOGL, 1}, Colour{PHOTOMETRIC_LOGLUV, 2}})
    cases.push_back({"a colour kind", "w", {small, small}, kindOfPage(c.page, c.kind),
                     "page " + std::to_string(c.page) + " has photometric interpretation " +
                         std::to_string(c.kind) +
                         ", which the image reader reads as colour; the tracer reads grey, "
                         "binary or palette stacks (interpretation 0 to 3)."});
  // libtiff itself cannot size the strips of YCbCr pages of one sample.
  cases.push_back({"YCbCr", "w", {small, small}, kindOfPage(1, PHOTOMETRIC_YCBCR),
                   "libtiff cannot open it (TIFFVStripSize64: Invalid td_samplesperpixel "
                   "value)."});
  ExpectEditedChecks(cases);
}

TEST(StackStructureCheck, TextOfTagsLibtiffDoesNotKnowMustEndFaultMended)
{
  // ITK's reader takes the text of a tag libtiff does not know as a C
  // string: a Predictor stored as one byte of text on an uncompressed page
  // (where libtiff knows no Predictor) was read past its heap buffer. libtiff
  // ends the text of the tags it knows itself.
  const TiffPage small = Page(8, 8);
  // The SampleFormat entry, the page's last, becomes a text entry of tag
  // `tag` holding "a", with or without the NUL after it.
  auto textAs = [](int page, std::uint16_t tag, bool ended) {
    return [=](TiffFileEdit& e) {
      e.SetValue(page, TIFFTAG_SAMPLEFORMAT, TIFF_ASCII, 'a');
      e.SetCount(page, TIFFTAG_SAMPLEFORMAT, ended ? 2 : 1);
      e.Renumber(page, TIFFTAG_SAMPLEFORMAT, tag);
    };
  };
  const std::vector<EditCase> cases = {
      // Also a decoding tag libtiff ignored, which the rules of storage
      // name first.
      {"Predictor as text on an uncompressed page", "w", {small, small},
       textAs(2, TIFFTAG_PREDICTOR, false),
       "page 2 stores Predictor in a form libtiff ignored."},
      {"a private tag's text without NUL, big-endian BigTIFF", "wb8", {small, small},
       textAs(1, 65000, false),
       "page 1 holds tag 65000 as text without an end (no NUL byte), which the image reader "
       "reads past."},
      {"a private tag's text ending in NUL", "w", {small, small}, textAs(1, 65000, true), ""},
      {"a description without NUL, which libtiff ends", "w", {small, small},
       textAs(1, TIFFTAG_IMAGEDESCRIPTION, false), ""},
  };
  ExpectEditedChecks(cases);
}

TEST(StackStructureCheck, TiffFilesLibtiffCannotOpenAreRefusedWithItsReasonFaultMended)
{
  // They were left to ITK's reader, whose older libtiff opens some that this
  // one refuses (the looping stack above) and never finishes reading them.
  ScratchFolder dir;
  const std::string path = dir / "header-only.tif";
  std::ofstream(path, std::ios::binary) << std::string("II*\0\x08\0\0\0", 8);
  std::ostringstream out;
  EXPECT_EQ(CheckStackStructure(path.c_str(), out), -1);
  EXPECT_EQ(out.str(), "The stack " + path +
                           " cannot be traced: libtiff cannot open it (TIFFFetchDirectory: Can not "
                           "read TIFF directory count).\n");
}

// A one-page, little-endian TIFF whose only page claims width x height 8-bit
// voxels in one strip of a single byte, with the old subfile type tag when
// oldSubfileType is not 0.
void WriteClaimingPage(const std::string& path, std::uint32_t width, std::uint32_t height,
                       std::uint16_t oldSubfileType = 0)
{
  std::string bytes("II*\0\x08\0\0\0", 8);
  auto put = [&bytes](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes += static_cast<char>(v >> (8 * i));
  };
  std::vector<std::array<std::uint32_t, 3>> tags = {
      {256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1},
      {262, 3, 1},     {273, 4, 0},      {277, 3, 1}, {279, 4, 1}};
  if (oldSubfileType != 0)
    tags.insert(tags.begin() + 2, {255, 3, oldSubfileType});
  const std::uint32_t pixelAt = static_cast<std::uint32_t>(8 + 2 + 12 * tags.size() + 4);
  put(static_cast<std::uint32_t>(tags.size()), 2);
  for (const auto& t : tags)
  {
    put(t[0], 2);
    put(t[1], 2);
    put(1, 4);
    put(t[0] == 273 ? pixelAt : t[2], 4);
  }
  put(0, 4);
  bytes += '\xff';
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(StackStructureCheck, TiledHalfFloatReducedAndOversizedPagesAreRefusedFaultMended)
{
  // ITK's reader returned 16-bit tiled pages as zeros and 8-bit tiled pages
  // with wrong values, handed out the bit patterns of 16-bit floats, wrote
  // past its buffer when a page was marked as a reduced-size copy or a mask,
  // and reserved whatever size a tiny file claimed before finding its voxels
  // missing.
  TiffPage tiled8 = Page(32, 32);
  tiled8.tileEdge = 16;
  TiffPage tiled16 = Page(32, 32, 16);
  tiled16.tileEdge = 16;
  TiffPage reduced = Page(16, 12);
  reduced.subfileType = FILETYPE_REDUCEDIMAGE;
  TiffPage mask = Page(16, 12);
  mask.subfileType = FILETYPE_MASK;
  const StackCase cases[] = {
      {"8-bit tiles", {tiled8, tiled8}, "page 1 is stored in tiles"},
      {"16-bit tiles after a page in strips", {Page(32, 32, 16), tiled16},
       "page 2 is stored in tiles, which the image reader cannot read; save it in strips"},
      {"16-bit floats", {Page(16, 12, 16, SAMPLEFORMAT_IEEEFP)},
       "its voxels are 16-bit floating point values, which the image reader cannot read"},
      {"a reduced-size copy among the slices", {Page(16, 12), reduced, Page(16, 12)},
       "page 2 is marked as a reduced-size copy, not a slice"},
      {"a transparency mask as the first page", {mask, Page(16, 12)},
       "page 1 is marked as a transparency mask, not a slice"},
  };
  ExpectChecks(cases);

  ScratchFolder dir;
  struct Claim
  {
    std::uint32_t width, height;
    std::uint16_t oldSubfileType;
    const char* reason; // nullptr: accepted
  };
  const Claim claims[] = {
      {1, 1, 0, nullptr},
      {1, 1, OFILETYPE_PAGE, nullptr},
      {1, 1, OFILETYPE_REDUCEDIMAGE, "page 1 is marked as a reduced-size copy"},
      {100000, 100000, 0, "page 1 is 100000 x 100000 voxels of 8 bits, more than the 111 bytes"},
      {4294967295u, 1, 0, "page 1 is 4294967295 x 1 voxels"},
  };
  for (const Claim& c : claims)
  {
    SCOPED_TRACE(std::to_string(c.width) + " wide, old subfile type " +
                 std::to_string(c.oldSubfileType));
    const std::string path = dir / "claim.tif";
    WriteClaimingPage(path, c.width, c.height, c.oldSubfileType);
    std::ostringstream out;
    EXPECT_EQ(CheckStackStructure(path.c_str(), out), c.reason == nullptr ? 0 : -1);
    if (c.reason != nullptr)
    {
      EXPECT_NE(out.str().find(c.reason), std::string::npos) << out.str();
    }
  }
}

TEST(StackStructureCheck, RunningOutOfMemoryForDeflateStripsThrowsBadAllocFaultMended)
{
  // A failed buffer was reported as "page 1 cannot be read (Cannot allocate
  // memory)"; Spindlow ends with its out-of-memory status on std::bad_alloc.
  SKIP_UNDER_ADDRESS_SANITIZER("the check is run under a capped address space");
  // A fresh process: OpenMP's threads do not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder dir;
  EXPECT_EXIT(ExitWhetherLargeStripsThrowBadAlloc(dir.Path(),
                                                 [](const std::string& path)
                                                 {
                                                   std::ostringstream out;
                                                   return CheckStackStructure(path.c_str(), out) == 0;
                                                 }),
      ::testing::ExitedWithCode(0), "");
}

TEST(StackStructureCheck, PageChainThatLoopsIsRefusedInsteadOfReadForever)
{
  ScratchFolder dir;
  const std::string path = dir / "loop.tif";
  std::string error;
  ASSERT_TRUE(WriteTiffPages(path, {Page(4, 4)}, error)) << error;
  ASSERT_TRUE(LoopFirstPageToItself(path, error)) << error;
  std::ostringstream out;
  EXPECT_EQ(CheckStackStructure(path.c_str(), out), -1);
  EXPECT_NE(out.str().find("its page chain loops back after page 1"), std::string::npos)
      << out.str();
}

TEST(StackStructureCheck, DenseStacksBeyondAQuarterMegabyteAreNotTakenForLoopsFaultMended)
{
  // At the end of the chain libtiff's current offset is 0: the header was
  // read as a directory of 0x4949 entries and the 4 voxel bytes some 225 KB
  // into the file as its next-page pointer. Any stack with foreground there
  // was refused as a loop.
  TiffPage dense = Page(300, 300);
  dense.value = 255;
  for (int pages : {1, 3})
  {
    SCOPED_TRACE(pages);
    ScratchFolder dir;
    const std::string path = dir / "dense.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, std::vector<TiffPage>(pages, dense), error)) << error;
    std::ostringstream out;
    EXPECT_EQ(CheckStackStructure(path.c_str(), out), 0);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(StackStructureCheck, FilesThatAreNoTiffAreLeftToTheImageReader)
{
  ScratchFolder dir;
  std::ofstream(dir / "text.tif") << "this is not an image\n";
  std::ofstream(dir / "empty.tif").flush();
  for (const char* name : {"text.tif", "empty.tif"})
  {
    SCOPED_TRACE(name);
    std::ostringstream out;
    EXPECT_EQ(CheckStackStructure((dir / name).c_str(), out), 0);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(StackStructureCheck, FilesThatCannotBeOpenedOrAreNoRegularFilesAreRefusedWithTheReason)
{
  // A missing file and a folder were left to ITK's reader, whose exception
  // says "The file doesn't exist" or "You probably failed to set a file
  // suffix"; opening a pipe would wait for a writer.
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "folder.tif");
  ASSERT_TRUE(MakePipe(dir / "pipe.tif"));
  ASSERT_TRUE(MakeSocketFile(dir / "socket.tif"));
  std::filesystem::create_symlink("/dev/null", dir / "device.tif");
  const std::pair<const char*, const char*> cases[] = {
      {"missing.tif", "libtiff cannot open it (No such file or directory)."},
      {"folder.tif", "it is a folder, not a file."},
      {"pipe.tif", "it is a pipe, not a file."},
      {"socket.tif", "it is a socket, not a file."},
      {"device.tif", "it is a device, not a file."},
  };
  for (const auto& [name, reason] : cases)
  {
    SCOPED_TRACE(name);
    std::ostringstream out;
    EXPECT_EQ(CheckStackStructure((dir / name).c_str(), out), -1);
    EXPECT_EQ(out.str(), "The stack " + (dir / name) + " cannot be traced: " + reason + "\n");
  }
}
TEST(StackStructureCheck, PagesTheImageReaderReadsAsColourOrAfterTheFirstPageAreRefusedFaultMended)
{
  // ITK's reader reads a page of orientation other than 1 or 4, or of fewer
  // than 8 bits, through libtiff's colour path as 8-bit RGBA: a 16-bit mask
  // of ones came out as zeros and values of 1000 as 765. It decides that,
  // and how it reads a palette, from the first page alone.
  auto pages = [](std::uint16_t bits, std::uint16_t format, std::uint16_t firstOrientation,
                  std::uint16_t laterOrientation) {
    TiffPage p = Page(16, 12, bits, format);
    p.squareHalfEdge = 3;
    p.foreground = 1;
    p.orientation = laterOrientation;
    TiffPage first = p;
    first.orientation = firstOrientation;
    return std::vector<TiffPage>{first, p, p};
  };
  auto palette = [](std::uint16_t firstStep, std::uint16_t laterStep) {
    TiffPage p = Page(16, 12);
    p.colourMap = GreyMap([=](int i) { return i * laterStep; });
    TiffPage first = p;
    first.colourMap = GreyMap([=](int i) { return i * firstStep; });
    return std::vector<TiffPage>{first, p};
  };
  std::vector<TiffPage> complexPalette = palette(256, 256);
  for (TiffPage& p : complexPalette)
    p.sampleFormat = SAMPLEFORMAT_COMPLEXINT;
  const char* colourPath = ", which the image reader reads as 8-bit colour; the tracer reads pages "
                           "of orientation 1";
  std::vector<StackCase> cases = {
      {"orientation 1", pages(16, SAMPLEFORMAT_UINT, 1, 1), nullptr},
      // The image reader turns such pages upside down; ImageJ and tifffile
      // show them as stored.
      {"orientation 4", pages(16, SAMPLEFORMAT_UINT, 4, 4),
       "page 1 has orientation 4 (rows from the bottom up), which the image reader turns upside "
       "down and other programs do not; save it with orientation 1"},
      {"8-bit pages of orientation 4 after one of 1", pages(8, SAMPLEFORMAT_UINT, 1, 4),
       "page 2 has orientation 4 (rows from the bottom up)"},
      {"float pages of orientation 2", pages(32, SAMPLEFORMAT_IEEEFP, 2, 2),
       "page 1 has orientation 2, which the image reader reads as 8-bit colour"},
      {"grey palette pages", palette(256, 256), nullptr},
      // The image reader read the palette indices of complex samples
      // through the colour map, and complex 8-bit samples as plain ones.
      {"complex 8-bit pages", pages(8, SAMPLEFORMAT_COMPLEXINT, 1, 1),
       "its voxels are 8-bit samples of format 5 values (complex numbers), which the tracer cannot "
       "read"},
      {"complex palette pages", complexPalette,
       "its voxels are 8-bit samples of format 5 values (complex numbers)"},
      {"a palette page of another map after a grey one", palette(256, 257),
       "page 2 has another colour map than page 1; all pages must have one"},
  };
  std::vector<std::string> reasons;
  for (std::uint16_t orientation : {2, 3, 5, 6, 7, 8})
    reasons.push_back("page 1 has orientation " + std::to_string(orientation) + colourPath);
  for (std::size_t i = 0; i < reasons.size(); ++i)
    cases.push_back({"16-bit pages of another orientation",
                     pages(16, SAMPLEFORMAT_UINT, static_cast<std::uint16_t>(i < 2 ? i + 2 : i + 3),
                           1),
                     reasons[i].c_str()});
  ExpectChecks(cases);
}

// Three 40 x 30 pages with a blob, compressed in one strip a page.
std::vector<TiffPage> CompressedPages(std::uint16_t compression,
                                      std::uint16_t predictor = PREDICTOR_NONE)
{
  TiffPage p = Page(40, 32);
  p.squareHalfEdge = 6;
  p.value = 7;
  p.compression = compression;
  p.predictor = predictor;
  return std::vector<TiffPage>(3, p);
}

TEST(StackStructureCheck, PagesTheImageReaderReadsOtherwiseThanStoredAreRefusedFaultMended)
{
  // Predicted Deflate and JPEG pages decode as stored. A page without a
  // photometric interpretation goes through the image reader's colour path,
  // and a few compressed bytes may claim rows too wide to decode. Decoding
  // tags libtiff ignores, strips outside the file and compressed data that
  // does not decode are cases of SharedPageRulesTest, run through both
  // programs.
  const std::vector<EditCase> cases = {
      {"predicted Deflate pages", "w", CompressedPages(COMPRESSION_ADOBE_DEFLATE, 2),
       [](TiffFileEdit&) {}, ""},
      {"no photometric interpretation", "w", SixteenStripPages(),
       [](TiffFileEdit& e) {
         e.CopyEntry(1, TIFFTAG_IMAGEWIDTH, TIFFTAG_PHOTOMETRIC);
         e.CopyEntry(2, TIFFTAG_IMAGEWIDTH, TIFFTAG_PHOTOMETRIC);
       },
       "page 1 has no photometric interpretation, which the image reader reads as 8-bit colour; "
       "save it as a grey stack."},
      {"JPEG pages", "w", CompressedPages(COMPRESSION_JPEG), [](TiffFileEdit&) {}, ""},
      // A few compressed bytes claiming rows of 2^31 voxels: the image
      // reader would reserve hundreds of gigabytes for them.
      {"compressed rows too wide to decode", "w", CompressedPages(COMPRESSION_ADOBE_DEFLATE),
       [](TiffFileEdit& e) { e.SetValue(1, TIFFTAG_IMAGEWIDTH, TIFF_LONG, 2147483648u); },
       "page 1 is 2147483648 voxels wide: its compressed rows of 2147483648 bytes are wider than "
       "the 16777216 bytes the tracer decodes."},
  };
  ExpectEditedChecks(cases);
}

} // namespace
