// Dorvane as a user runs it: arguments in, printed lines and exit status out.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "TiffFileEdit.h"
#include "TiffTestSupport.h"
#include "commandlinetools/sample/GreyStack.h"

namespace
{
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const Lines kUsage = {
    "Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more help"};
const Lines kHelp = {"Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff ",
                     "             Options(-h:value optional)",
                     "-------------------------------------------",
                     "-perona Perona Malik difusity",
                     "-weikert Weikert difusity",
                     "-blacksapiro blacksapiro difusity",
                     "-------------------------------------------"};

Lines Join(std::initializer_list<Lines> parts)
{
  Lines all;
  for (const Lines& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

Lines Echo(const std::string& in, const std::string& out)
{
  return {"Input File: " + in, "Out put file:" + out};
}

// The reader's lines for a stack it reads; iRes 13001 without description.
Lines Read(const std::string& in, int result)
{
  return {"Start to read tiff", "Read Tiff File:" + in, "here I am3!!",
          "iRes" + std::to_string(result)};
}

Lines FailedRead(const std::string& in, const Lines& readerLines)
{
  return Join({{"Start to read tiff", "Read Tiff File:" + in}, readerLines,
               {"Error loading file " + in}});
}

Lines Written(const std::string& out)
{
  return {"Finsed Filtering, write output file", "Write Tiff File:" + out, "Write Cube",
          "Finish Write Cube"};
}

// Small stacks in a scratch folder, shared by the cases of one test.
class DorvaneCommandLine : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const GreyStack noisy = WithGaussianNoise(NeuriteStack(24, 20, 10), 20.0, 7);
    ASSERT_TRUE(WriteGreyStack(dir.File("in.tif"), noisy, COMPRESSION_NONE));
    std::ofstream(dir.File("notatiff.tif")) << "this is text, not an image\n";
    const std::vector<unsigned char> whole = FileBytes(dir.File("in.tif"));
    WriteFileBytes(dir.File("truncated.tif"),
                   std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
  }

  bool Exists(const std::string& name) const { return fs::exists(dir.File(name)); }

  ScratchDirectory dir;
};

struct CommandLineCase
{
  const char* what;
  std::vector<std::string> args;
  Lines head;  // the first lines of standard output
  Lines tail;  // the last lines (empty: head is the whole output)
  int status;
  const char* writes = nullptr;  // output file that must exist afterwards
};

TEST_F(DorvaneCommandLine, PrintsItsLinesAndEndsWithItsStatusForEveryKindOfCommandLine)
{
  const std::string thread = ThreadLine(2);
  const std::string longName = std::string(300, 'n') + ".tif";
  // A device that takes no byte: libtiff's first write, the header, fails.
  const std::string full = fs::relative("/dev/full", dir.File("")).string();
  const std::vector<CommandLineCase> cases = {
      {"no argument writes the usage line", {}, Join({{thread}, kUsage}), {}, 0},
      {"-h alone is fewer than two arguments: usage, not help", {"-h"}, Join({{thread}, kUsage}), {}, 0},
      {"one file name writes the usage line", {"in.tif"}, Join({{thread}, kUsage}), {}, 0},
      {"-h with one more argument writes the help text", {"-h", "in.tif"}, Join({{thread}, kHelp}), {}, 0},
      {"/h is the same option as -h", {"/h", "x"}, Join({{thread}, kHelp}), {}, 0},
      {"options without a file name write the help at once, no diffusivity line",
       {"-perona", "-weikert"}, Join({{thread}, kHelp}), {}, 0},
      {"a diffusivity before -h writes its line first",
       {"-perona", "-h", "in.tif", "out.tif"}, Join({{thread, "Perona Malik Diffusivity"}, kHelp}), {}, 0},
      {"a diffusivity option with one file name ends with the usage line",
       {"-blacksapiro", "in.tif"}, Join({{thread, "BLACK_SAPIRO Diffusivity"}, kUsage}), {}, 0},
      {"an absolute input path is an option, leaving one file name",
       {(dir.File("in.tif")), "out.tif"}, Join({{thread}, kUsage}), {}, 0},
      {"an unknown option with one file name ends with the usage line",
       {"-x", "in.tif"}, Join({{thread}, kUsage}), {}, 0},
      {"a missing input ends with status 1",
       {"missing.tif", "out.tif"},
       Join({{thread}, Echo("missing.tif", "out.tif"),
             FailedRead("missing.tif", {"iRes13002", "Unable to open TIFF - file!"})}), {}, 1},
      {"an input that is no TIFF ends with status 1",
       {"notatiff.tif", "out.tif"},
       Join({{thread}, Echo("notatiff.tif", "out.tif"),
             FailedRead("notatiff.tif", {"iRes13002", "Unable to open TIFF - file!"})}), {}, 1},
      {"a truncated input ends with status 1",
       {"truncated.tif", "out.tif"},
       Join({{thread}, Echo("truncated.tif", "out.tif"),
             FailedRead("truncated.tif", {"iRes13002", "Unable to open TIFF - file!"})}), {}, 1},
      {"a folder as input ends with status 1",
       {".", "out.tif"},
       Join({{thread}, Echo(".", "out.tif"),
             FailedRead(".", {"iRes13002", "Unable to open TIFF - file!"})}), {}, 1},
      {"mended: an over-long input name is used whole, not cut",
       {longName, "out.tif"},
       Join({{thread}, Echo(longName, "out.tif"),
             FailedRead(longName, {"iRes13002", "Unable to open TIFF - file!"})}), {}, 1},
      {"an empty input name is a file name that cannot be read",
       {"", "out.tif"},
       Join({{thread}, Echo("", "out.tif"), FailedRead("", {"iRes13002", "Unable to open TIFF - file!"})}), {}, 1},
      {"a stack without description is filtered with spacing 1",
       {"in.tif", "out.tif"}, Join({{thread}, Echo("in.tif", "out.tif"), Read("in.tif", 13001)}),
       Written("out.tif"), 0, "out.tif"},
      {"-perona:0.5 selects Perona-Malik, the value is ignored",
       {"-perona:0.5", "in.tif", "perona.tif"},
       Join({{thread, "Perona Malik Diffusivity"}, Echo("in.tif", "perona.tif"), Read("in.tif", 13001)}),
       Written("perona.tif"), 0, "perona.tif"},
      {"a diffusivity after the file names still counts; each option writes its line",
       {"-perona", "in.tif", "weikert.tif", "-weikert"},
       Join({{thread, "Perona Malik Diffusivity", "WEIKERT Diffusivity"}, Echo("in.tif", "weikert.tif"),
             Read("in.tif", 13001)}),
       Written("weikert.tif"), 0, "weikert.tif"},
      {"names are case-sensitive: -Perona is ignored",
       {"-Perona", "in.tif", "ignored.tif"}, Join({{thread}, Echo("in.tif", "ignored.tif"), Read("in.tif", 13001)}),
       Written("ignored.tif"), 0, "ignored.tif"},
      {"a third file name is ignored",
       {"in.tif", "third-out.tif", "third.tif"},
       Join({{thread}, Echo("in.tif", "third-out.tif"), Read("in.tif", 13001)}), Written("third-out.tif"), 0,
       "third-out.tif"},
      // An output that cannot be created is found before the input is read:
      // no reading, no filtering progress, only the write failure's line.
      {"mended: an output in a missing folder ends with status 1 before reading",
       {"in.tif", "nofolder/out.tif"},
       Join({{thread}, Echo("in.tif", "nofolder/out.tif"), {"Error writing filenofolder/out.tif"}}),
       {}, 1},
      {"mended: an output name that is a folder ends with status 1 before reading",
       {"in.tif", "."}, Join({{thread}, Echo("in.tif", "."), {"Error writing file."}}), {}, 1},
      {"mended: an output under a regular file ends with status 1 before reading",
       {"in.tif", "in.tif/out.tif"},
       Join({{thread}, Echo("in.tif", "in.tif/out.tif"), {"Error writing filein.tif/out.tif"}}),
       {}, 1},
      {"mended: an empty output name ends with status 1 before reading",
       {"in.tif", ""}, Join({{thread}, Echo("in.tif", ""), {"Error writing file"}}), {}, 1},
      {"mended: a character device, which cannot hold a stack, ends with status 1 before reading",
       {"in.tif", full}, Join({{thread}, Echo("in.tif", full), {"Error writing file" + full}}), {},
       1},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult run = RunDorvane(c.args, dir.File(""));
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, c.status);
    const Lines out = LinesOf(run.out);
    if (c.tail.empty()) {
      EXPECT_EQ(out, c.head) << run.out;
    } else {
      ASSERT_GE(out.size(), c.head.size() + c.tail.size()) << run.out;
      EXPECT_EQ(Lines(out.begin(), out.begin() + c.head.size()), c.head) << run.out;
      EXPECT_EQ(Lines(out.end() - c.tail.size(), out.end()), c.tail) << run.out;
    }
    if (c.writes != nullptr) {
      EXPECT_TRUE(Exists(c.writes));
    }
  }
  EXPECT_FALSE(Exists("third.tif"));
  EXPECT_FALSE(Exists("nofolder"));
}

TEST_F(DorvaneCommandLine, StacksWhoseStripListsLibtiffPadsOrCutsEndWithStatusOneAndNoOutputFaultMended)
{
  // libtiff pads a short strip list with zeros and only warns: Dorvane read
  // the last row of page 2 from the file's header, filtered and wrote the
  // result with status 0. Four 16 x 16 pages of one row a strip.
  struct Case
  {
    const char* name;
    uint32_t offsets;  // entries of page 2's StripOffsets
    const char* reason;
  };
  const Case cases[] = {
      {"one-short.tif", 15, "TIFF - page 2 lists 15 strip offsets, but its 16 rows in strips of 1 need 16!"},
      {"one-too-many.tif", 17,
       "TIFF - page 2 lists 17 strip offsets, but its 16 rows in strips of 1 need only 16!"},
  };
  const std::string thread = ThreadLine(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteStack(dir.File(c.name), RowStripStack()));
    TiffFileEdit edit(dir.File(c.name));
    edit.SetCount(2, TIFFTAG_STRIPOFFSETS, c.offsets);
    std::string error;
    ASSERT_TRUE(edit.Save(dir.File(c.name), error)) << error;
    const ProcessResult run = RunDorvane({c.name, "out.tif"}, dir.File(""));
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LinesOf(run.out),
              Join({{thread}, Echo(c.name, "out.tif"),
                    FailedRead(c.name, {c.reason, "iRes13002", "Unable to open TIFF - file!"})}))
        << run.out;
    EXPECT_FALSE(Exists("out.tif"));
  }
}
TEST_F(DorvaneCommandLine, StacksDecodedOtherwiseThanStoredOrDamagedEndWithStatusOneAndNoOutputFaultMended)
{
  // Each was filtered with status 0: libtiff ignored a Predictor entry of two
  // values and decoded the stored differences as voxels, read a strip of
  // offset 0 from the file's header, read signed and float 8-bit voxels as
  // unsigned (-100 as 156), and decoded a cut JPEG strip with a warning only.
  // Four 16 x 16 pages.
  StackSpec rows = RowStripStack();
  StackSpec predicted = rows;
  predicted.compression = COMPRESSION_ADOBE_DEFLATE;
  predicted.predictor = PREDICTOR_HORIZONTAL;
  StackSpec jpeg = rows;
  jpeg.compression = COMPRESSION_JPEG;
  jpeg.rowsPerStrip = 16;
  auto format = [rows](uint16_t sampleFormat) {
    StackSpec spec = rows;
    spec.sampleFormat = sampleFormat;
    return spec;
  };
  auto none = [](TiffFileEdit&) {};
  struct Case
  {
    const char* name;
    StackSpec spec;
    std::function<void(TiffFileEdit&)> edit;
    const char* reason;
    bool whileReading;  // found while the voxels are read, after the pages' walk
  };
  const Case cases[] = {
      {"predictor-count.tif", predicted, [](TiffFileEdit& e) { e.SetCount(2, TIFFTAG_PREDICTOR, 2); },
       "TIFF - page 2 stores Predictor as 2 values, which libtiff ignored!", false},
      {"offset-zero.tif", rows, [](TiffFileEdit& e) { e.SetListValue(2, TIFFTAG_STRIPOFFSETS, 3, 0); },
       "TIFF - page 2's strip 4 starts at byte 0, inside the file's header!", false},
      {"signed.tif", format(SAMPLEFORMAT_INT), none,
       "TIFF - page 1 holds signed integer voxels, not unsigned 8-bit grey values!", false},
      {"float.tif", format(SAMPLEFORMAT_IEEEFP), none,
       "TIFF - page 1 holds floating-point voxels, not unsigned 8-bit grey values!", false},
      {"complex.tif", format(SAMPLEFORMAT_COMPLEXINT), none,
       "TIFF - page 1 holds sample format 5 voxels, not unsigned 8-bit grey values!", false},
      {"jpeg-cut.tif", jpeg,
       [](TiffFileEdit& e) {
         e.SetListValue(3, TIFFTAG_STRIPBYTECOUNTS, 0,
                        e.ListValue(3, TIFFTAG_STRIPBYTECOUNTS, 0) * 2 / 3);
       },
       "TIFF - page 3 is damaged: strip 1 does not decode (JPEGLib: Premature end of JPEG file)!",
       false},
      // libtiff reverses the bits of such pages, tifffile does not.
      {"fill-order.tif", rows,
       [](TiffFileEdit& e) {
         e.SetTag(2, TIFFTAG_PLANARCONFIG, TIFFTAG_FILLORDER);
         e.SetValue(2, TIFFTAG_FILLORDER, TIFF_SHORT, FILLORDER_LSB2MSB);
       },
       "TIFF - page 2 stores its bits in reversed order within each byte (FillOrder 2), which "
       "readers take differently; save it with FillOrder 1!",
       false},
      // tifffile reads such a page as a volume of five slices.
      {"depth.tif", rows,
       [](TiffFileEdit& e) {
         e.SetTag(2, TIFFTAG_PLANARCONFIG, TIFFTAG_IMAGEDEPTH);
         e.SetValue(2, TIFFTAG_IMAGEDEPTH, TIFF_SHORT, 5);
       },
       "TIFF - page 2 stores an ImageDepth other than 1: it is a volume, not one slice!", false},
      // libtiff reads every strip at its estimated size instead.
      {"byte-count.tif", rows, [](TiffFileEdit& e) { e.SetListValue(2, TIFFTAG_STRIPBYTECOUNTS, 1, 1); },
       "TIFF - libtiff replaced the strip byte counts of page 2 with its own estimate "
       "(TIFFReadDirectory: Wrong \"StripByteCounts\" field, ignoring and calculating from "
       "imagelength)!",
       false},
  };
  const std::string thread = ThreadLine(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteStack(dir.File(c.name), c.spec));
    TiffFileEdit edit(dir.File(c.name));
    c.edit(edit);
    std::string error;
    ASSERT_TRUE(edit.Save(dir.File(c.name), error)) << error;
    const ProcessResult run = RunDorvane({c.name, "out.tif"}, dir.File(""));
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    const Lines readerLines =
        c.whileReading
            ? Lines{"here I am3!!", c.reason, "iRes13002", "Unable to open TIFF - file!"}
            : Lines{c.reason, "iRes13002", "Unable to open TIFF - file!"};
    EXPECT_EQ(LinesOf(run.out), Join({{thread}, Echo(c.name, "out.tif"),
                                      FailedRead(c.name, readerLines)}))
        << run.out;
    EXPECT_FALSE(Exists("out.tif"));
  }
}
} // namespace
