// The page rules Spindlow and Dorvane share (strip lists, strip ranges,
// decoding tags, compressed data), each case written once and run through
// both programs: a stack broken in one way must be refused by Spindlow
// (status 255, "The stack ... cannot be traced: " and its reason) and by
// Dorvane (status 1, a "TIFF - ..." line), before either uses a voxel and
// without an output file. The reasons are matched by their start, as each
// program words the rest in its own way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "ScratchFolder.h"
#include "SpindlowRun.h"
#include "TiffFileEdit.h"
#include "TiffPagesWriter.h"

namespace
{
struct SharedRuleCase
{
  const char* name; // the case's name, and its stack's file name without ".tif"
  const char* mode; // libtiff's mode for writing the stack
  std::vector<TiffPage> pages;
  std::function<void(TiffFileEdit&)> edit;
  const char* spindlow; // the start of Spindlow's reason
  const char* dorvane;  // the start of Dorvane's "TIFF - ..." line
};

// Named by its name in test listings, not by its bytes.
void PrintTo(const SharedRuleCase& c, std::ostream* out)
{
  *out << c.name;
}

// Pages of 16 x 16 voxels in strips of one row (16 strips a page), with a
// blob in the middle.
std::vector<TiffPage> RowStripPages(int pages = 2)
{
  TiffPage p;
  p.rowsPerStrip = 1;
  p.squareHalfEdge = 3;
  return std::vector<TiffPage>(pages, p);
}

// Three 40 x 32 pages with a blob, compressed in one strip a page.
std::vector<TiffPage> CompressedPages(std::uint16_t compression,
                                      std::uint16_t predictor = PREDICTOR_NONE)
{
  TiffPage p;
  p.width = 40;
  p.height = 32;
  p.squareHalfEdge = 6;
  p.value = 7;
  p.compression = compression;
  p.predictor = predictor;
  return std::vector<TiffPage>(3, p);
}

// Page 2 stores RowsPerStrip 1 as `type` and lists half its strip offsets.
std::function<void(TiffFileEdit&)> RowsPerStripAs(std::uint16_t type)
{
  return [type](TiffFileEdit& e) {
    e.SetValue(2, TIFFTAG_ROWSPERSTRIP, type, 1);
    e.SetCount(2, TIFFTAG_STRIPOFFSETS, 8);
  };
}

// Page 2 gets a second StripOffsets entry in the place of its SampleFormat
// entry (after the first); the first lists half the strips.
void TwoOffsetListsTheFirstHalved(TiffFileEdit& e)
{
  e.CopyEntry(2, TIFFTAG_STRIPOFFSETS, TIFFTAG_SAMPLEFORMAT);
  e.SetCount(2, TIFFTAG_STRIPOFFSETS, 8, 0);
}

// Four bytes in the middle of page `page`'s first strip, past its first rows.
std::function<void(TiffFileEdit&)> DamagedStrip(int page)
{
  return [page](TiffFileEdit& e) {
    const std::uint64_t at = e.ListValue(page, TIFFTAG_STRIPOFFSETS, 0) +
                             e.ListValue(page, TIFFTAG_STRIPBYTECOUNTS, 0) / 2;
    for (int i = 0; i < 4; ++i)
      e.SetByte(at + i, 0xFF);
  };
}

std::function<void(TiffFileEdit&)> CutFirstStrip(int page)
{
  return [page](TiffFileEdit& e) {
    e.SetListValue(page, TIFFTAG_STRIPBYTECOUNTS, 0,
                   e.ListValue(page, TIFFTAG_STRIPBYTECOUNTS, 0) * 2 / 3);
  };
}

const char* const kHalfOffsetsSpindlow =
    "page 2 lists 8 strip offsets, but its 16 rows in strips of 1 need 16.";
const char* const kHalfOffsetsDorvane =
    "TIFF - page 2 lists 8 strip offsets, but its 16 rows in strips of 1 need 16!";

const std::vector<SharedRuleCase>& Cases()
{
  static const std::vector<SharedRuleCase> cases = {
      // Strip lists as libtiff reads them: RowsPerStrip of any integer type,
      // the first of two entries of a tag. libtiff pads a short list with
      // zeros (the missing rows read from the file's header) and cuts a long one.
      {"RowsPerStripLong8", "w", RowStripPages(), RowsPerStripAs(TIFF_LONG8),
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"RowsPerStripSlong", "w", RowStripPages(), RowsPerStripAs(TIFF_SLONG),
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"RowsPerStripSlongBigEndian", "wb", RowStripPages(), RowsPerStripAs(TIFF_SLONG),
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"RowsPerStripByteBigEndian", "wb", RowStripPages(), RowsPerStripAs(TIFF_BYTE),
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"RowsPerStripLong8BigTiff", "w8", RowStripPages(), RowsPerStripAs(TIFF_LONG8),
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"RowsPerStripByteBigEndianBigTiff", "wb8", RowStripPages(), RowsPerStripAs(TIFF_BYTE),
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"TwoOffsetListsTheFirstHalved", "w", RowStripPages(), TwoOffsetListsTheFirstHalved,
       kHalfOffsetsSpindlow, kHalfOffsetsDorvane},
      {"StripOffsetsOneShort", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_STRIPOFFSETS, 15); },
       "page 2 lists 15 strip offsets, but its 16 rows in strips of 1 need 16.",
       "TIFF - page 2 lists 15 strip offsets, but its 16 rows in strips of 1 need 16!"},
      {"StripOffsetsOneTooMany", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_STRIPOFFSETS, 17); },
       "page 2 lists 17 strip offsets, but its 16 rows in strips of 1 need only 16.",
       "TIFF - page 2 lists 17 strip offsets, but its 16 rows in strips of 1 need only 16!"},
      {"StripOffsetsOfTheFirstPageOneTooMany", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(1, TIFFTAG_STRIPOFFSETS, 17); },
       "page 1 lists 17 strip offsets, but its 16 rows in strips of 1 need only 16.",
       "TIFF - page 1 lists 17 strip offsets, but its 16 rows in strips of 1 need only 16!"},
      {"StripByteCountsOneShort", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_STRIPBYTECOUNTS, 15); },
       "page 2 lists 15 strip byte counts, but its 16 rows in strips of 1 need 16.",
       "TIFF - page 2 lists 15 strip byte counts, but its 16 rows in strips of 1 need 16!"},
      {"StripByteCountsOneTooManyBigEndian", "wb", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(1, TIFFTAG_STRIPBYTECOUNTS, 17); },
       "page 1 lists 17 strip byte counts, but its 16 rows in strips of 1 need only 16.",
       "TIFF - page 1 lists 17 strip byte counts, but its 16 rows in strips of 1 need only 16!"},
      {"StripByteCountsOneTooManyBigTiff", "w8", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_STRIPBYTECOUNTS, 17); },
       "page 2 lists 17 strip byte counts, but its 16 rows in strips of 1 need only 16.",
       "TIFF - page 2 lists 17 strip byte counts, but its 16 rows in strips of 1 need only 16!"},
      {"SixteenStripsOfFourRows", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetValue(2, TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, 4); },
       "page 2 lists 16 strip offsets, but its 16 rows in strips of 4 need only 4.",
       "TIFF - page 2 lists 16 strip offsets, but its 16 rows in strips of 4 need only 4!"},
      // Strip ranges: a strip inside the file's header or past its end.
      {"StripOffsetZero", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetListValue(2, TIFFTAG_STRIPOFFSETS, 3, 0); },
       "page 2's strip 4 starts at byte 0, inside the file's header.",
       "TIFF - page 2's strip 4 starts at byte 0, inside the file's header!"},
      {"StripInsideTheBigTiffHeader", "w8", RowStripPages(),
       [](TiffFileEdit& e) { e.SetListValue(1, TIFFTAG_STRIPOFFSETS, 0, 12); },
       "page 1's strip 1 starts at byte 12, inside the file's header.",
       "TIFF - page 1's strip 1 starts at byte 12, inside the file's header!"},
      {"StripPastTheEndOfTheFile", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetListValue(2, TIFFTAG_STRIPBYTECOUNTS, 15, 60000); },
       "page 2's strip 16 of 60000 bytes at byte ",
       "TIFF - page 2's strip 16 of 60000 bytes at byte "},
      // Decoding tags libtiff ignores or takes otherwise than stored.
      {"PredictorOfTwoValues", "w",
       CompressedPages(COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL),
       [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_PREDICTOR, 2); },
       "page 2 stores Predictor as 2 values, which libtiff ignored.",
       "TIFF - page 2 stores Predictor as 2 values, which libtiff ignored!"},
      {"SampleFormatOfTwoValues", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_SAMPLEFORMAT, 2); },
       "page 2 stores SampleFormat as 2 values, which libtiff ignored.",
       "TIFF - page 2 stores SampleFormat as 2 values, which libtiff ignored!"},
      {"FillOrderZero", "w", RowStripPages(),
       [](TiffFileEdit& e) {
         e.SetTag(2, TIFFTAG_PLANARCONFIG, TIFFTAG_FILLORDER);
         e.SetValue(2, TIFFTAG_FILLORDER, TIFF_SHORT, 0);
       },
       "page 2 stores FillOrder as 0, but libtiff decodes it with 1.",
       "TIFF - page 2 stores FillOrder as 0, but libtiff decodes it with 1!"},
      // libtiff reverses the bits of such pages, tifffile does not.
      {"FillOrderReversed", "w", RowStripPages(),
       [](TiffFileEdit& e) {
         e.SetTag(2, TIFFTAG_PLANARCONFIG, TIFFTAG_FILLORDER);
         e.SetValue(2, TIFFTAG_FILLORDER, TIFF_SHORT, FILLORDER_LSB2MSB);
       },
       "page 2 stores its bits in reversed order within each byte (FillOrder 2), which readers "
       "take differently; save it with FillOrder 1.",
       "TIFF - page 2 stores its bits in reversed order within each byte (FillOrder 2), which "
       "readers take differently; save it with FillOrder 1!"},
      // tifffile reads such a page as a volume of five slices.
      {"ImageDepthFive", "w", RowStripPages(),
       [](TiffFileEdit& e) {
         e.SetTag(2, TIFFTAG_PLANARCONFIG, TIFFTAG_IMAGEDEPTH);
         e.SetValue(2, TIFFTAG_IMAGEDEPTH, TIFF_SHORT, 5);
       },
       "page 2 stores an ImageDepth other than 1: it is a volume, not one slice.",
       "TIFF - page 2 stores an ImageDepth other than 1: it is a volume, not one slice!"},
      // libtiff reads every strip at its estimated size instead.
      {"StripByteCountsLibtiffReplaces", "w", RowStripPages(),
       [](TiffFileEdit& e) { e.SetListValue(2, TIFFTAG_STRIPBYTECOUNTS, 1, 1); },
       "libtiff replaced the strip byte counts of page 2 with its own estimate (TIFFReadDirectory: "
       "Wrong \"StripByteCounts\" field, ignoring and calculating from imagelength).",
       "TIFF - libtiff replaced the strip byte counts of page 2 with its own estimate "
       "(TIFFReadDirectory: Wrong \"StripByteCounts\" field, ignoring and calculating from "
       "imagelength)!"},
      // Compressed data that does not decode; libjpeg only warns about a cut
      // strip.
      {"JpegStripCut", "w", CompressedPages(COMPRESSION_JPEG), CutFirstStrip(2),
       "libtiff cannot decode page 2, compressed with scheme 7 (JPEGLib: Premature end of JPEG "
       "file).",
       "TIFF - page 2 is damaged: strip 1 does not decode (JPEGLib: Premature end of JPEG file)!"},
      {"DeflateDamagedPastTheFirstRows", "w", CompressedPages(COMPRESSION_ADOBE_DEFLATE),
       DamagedStrip(2),
       "page 2 is damaged: strip 1 does not decode (libdeflate: bad data or Adler-32 checksum)",
       "TIFF - page 2 is damaged: strip 1 does not decode (libdeflate: bad data or Adler-32 "
       "checksum)!"},
  };
  return cases;
}

class SharedPageRules : public ::testing::TestWithParam<SharedRuleCase>
{
protected:
  // Writes the case's stack, broken as the case says, as NAME.tif.
  void SetUp() override
  {
    const SharedRuleCase& c = GetParam();
    stack = std::string(c.name) + ".tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(dir / stack, c.pages, error, c.mode)) << error;
    TiffFileEdit edit(dir / stack);
    c.edit(edit);
    ASSERT_TRUE(edit.Save(dir / stack, error)) << error;
  }

  ScratchFolder dir;
  std::string stack;
};

bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& start)
{
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0)
      return true;
  return false;
}

TEST_P(SharedPageRules, SpindlowRefusesTheStackWith255BeforeReadingIt)
{
  const SharedRuleCase& c = GetParam();
  const TiffPage& first = c.pages.front();
  const ProcessResult run = RunSpindlow(
      DialoguePass(stack, first.width / 2, first.height / 2, 0, "out.hoc"), dir.Path(), 60);
  ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal") << "\n" << run.out << run.err;
  EXPECT_EQ(run.status, 255) << run.out << run.err;
  EXPECT_TRUE(HasLineStartingWith(Lines(run.out),
                                  "The stack " + stack + " cannot be traced: " + c.spindlow))
      << run.out;
  EXPECT_EQ(run.out.find("ReaderExeptionObject"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Load Image File: done"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
}

TEST_P(SharedPageRules, DorvaneRefusesTheStackWith1WithoutAnOutput)
{
  const SharedRuleCase& c = GetParam();
  const ProcessResult run = RunDorvane({stack, "out.tif"}, dir.Path());
  ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal") << "\n" << run.out << run.err;
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const std::vector<std::string> lines = LinesOf(run.out);
  EXPECT_TRUE(HasLineStartingWith(lines, c.dorvane)) << run.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Error loading file " + stack) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.tif"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedPageRules, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SharedRuleCase>& info) {
                           return std::string(info.param.name);
                         });
} // namespace
