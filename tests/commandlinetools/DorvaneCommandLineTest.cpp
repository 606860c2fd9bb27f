// Dorvane as a user runs it: arguments in, printed lines and exit status out.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "SpecialFiles.h"
#include "tiff/TiffCubeFixtures.h"
#include "commandlinetools/sample/GreyStack.h"

namespace
{
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Printed whenever fewer than two file names remain and no help is asked for.
const Lines kUsage = {
    "Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more help"};
// Printed for -h or /h with at least two arguments, and for options given without any file name.
const Lines kHelp = {"Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff ",
                     "             Options(-h:value optional)",
                     "-------------------------------------------",
                     "-perona Perona Malik difusity",
                     "-weikert Weikert difusity",
                     "-blacksapiro blacksapiro difusity",
                     "-------------------------------------------"};

// Concatenates the parts in order, so an expected output can be written as its blocks.
Lines Join(std::initializer_list<Lines> parts)
{
  Lines all;
  for (const Lines& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Echoes the two file names before any reading; the label texts must match the output character
// for character.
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

// The reader's own lines fall between its two opening lines and the final error line.
Lines FailedRead(const std::string& in, const Lines& readerLines)
{
  return Join({{"Start to read tiff", "Read Tiff File:" + in}, readerLines,
               {"Error loading file " + in}});
}

// The last four lines of a run that filtered and wrote its output.
Lines Written(const std::string& out)
{
  return {"Finsed Filtering, write output file", "Write Tiff File:" + out, "Write Cube",
          "Finish Write Cube"};
}

// Small stacks in a scratch folder, shared by the cases of one test.
class DorvaneCommandLine : public ::testing::Test
{
protected:
  // Writes an uncompressed noisy 24 x 20 x 10 stack, a text file with a .tif name, and a copy of
  // the stack cut to half its bytes.
  void SetUp() override
  {
    const GreyStack noisy = WithGaussianNoise(NeuriteStack(24, 20, 10), 20.0, 7);
    ASSERT_TRUE(WriteGreyStack(dir / "in.tif", noisy, COMPRESSION_NONE));
    std::ofstream(dir / "notatiff.tif") << "this is text, not an image\n";
    const std::vector<unsigned char> whole = FileBytes(dir / "in.tif");
    WriteFileBytes(dir / "truncated.tif",
                   std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
  }

  bool Exists(const std::string& name) const { return fs::exists(dir / name); }

  ScratchFolder dir;
};

TEST_F(DorvaneCommandLine, InputsThatAreNoRegularFilesAreRefusedAtOnceFaultMended)
{
  // A named pipe made the reader wait for a writer (killed after 10 s); the
  // other kinds reached libtiff, which cannot read them.
  ASSERT_TRUE(MakePipe(dir / "pipe.tif"));
  // Each kind is a path inside the scratch folder, named like an ordinary TIFF.
  ASSERT_TRUE(MakeSocketFile(dir / "socket.tif"));
  // An absolute path would be taken for an option.
  const std::string device = fs::relative("/dev/zero", dir / "").string();
  const std::pair<std::string, const char*> cases[] = {
      {"pipe.tif", "a pipe"}, {"socket.tif", "a socket"}, {device, "a device"}};
  for (const auto& [input, kind] : cases) {
    SCOPED_TRACE(input);
    const ProcessResult run = RunDorvane({input, "out.tif"}, dir / "", 2, 30);
    // A run that has to be stopped shows "timed out" ahead of its output.
    ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out\n" : "") << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LinesOf(run.out),
              Join({{ThreadLine(2)}, Echo(input, "out.tif"),
                    FailedRead(input, {std::string("TIFF - it is ") + kind + ", not a file!",
                                       "iRes13002", "Unable to open TIFF - file!"})}))
        << run.out;
    EXPECT_FALSE(Exists("out.tif"));
  }
}

// One command line with the lines it must print and the status it must end with.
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
  // Every run starts with this thread line, before any other output.
  const std::string thread = ThreadLine(2);
  const std::string longName = std::string(300, 'n') + ".tif";
  // A device that takes no byte: libtiff's first write, the header, fails.
  const std::string full = fs::relative("/dev/full", dir / "").string();
  // Diffusivity lines appear in the order their options are met, before help, usage or echo.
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
       {dir / "in.tif", "out.tif"}, Join({{thread}, kUsage}), {}, 0},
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
             FailedRead(".", {"TIFF - it is a folder, not a file!", "iRes13002",
                              "Unable to open TIFF - file!"})}), {}, 1},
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
  // Each case runs the program in the shared scratch folder, so files left by one case stay for
  // the next.
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult run = RunDorvane(c.args, dir / "");
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, c.status);
    const Lines out = LinesOf(run.out);
    // Runs that filter print progress between head and tail, so only those two ends are compared;
    // otherwise the whole output must match.
    if (c.tail.empty()) {
      EXPECT_EQ(out, c.head) << run.out;
    } else {
      // This guards the slicing below against an output shorter than head and tail together.
      ASSERT_GE(out.size(), c.head.size() + c.tail.size()) << run.out;
      EXPECT_EQ(Lines(out.begin(), out.begin() + c.head.size()), c.head) << run.out;
      EXPECT_EQ(Lines(out.end() - c.tail.size(), out.end()), c.tail) << run.out;
    }
    if (c.writes != nullptr) {
      EXPECT_TRUE(Exists(c.writes));
    }
  }
  // The third file name is never written, and a failed output leaves no folder behind.
  EXPECT_FALSE(Exists("third.tif"));
  EXPECT_FALSE(Exists("nofolder"));
}

TEST_F(DorvaneCommandLine, StacksOfSignedFloatOrComplexVoxelsEndWithStatusOneAndNoOutputFaultMended)
{
  // Each was filtered with status 0: libtiff read signed and float 8-bit
  // voxels as unsigned (-100 as 156). Four 16 x 16 pages. The page rules
  // Dorvane shares with Spindlow are cases of SharedPageRulesTest, run
  // through both programs.
  auto format = [](uint16_t sampleFormat) {
    // Each case is the same row-strip stack of 16 x 16 pages with only the sample format changed.
    std::vector<TiffPage> pages = RowStripStack();
    for (TiffPage& p : pages)
      p.sampleFormat = sampleFormat;
    return pages;
  };
  struct Case
  {
    const char* name;
    std::vector<TiffPage> pages;
    const char* reason;
  };
  // A format with no named message is given by its number in the message.
  const Case cases[] = {
      {"signed.tif", format(SAMPLEFORMAT_INT),
       "TIFF - page 1 holds signed integer voxels, not unsigned 8-bit grey values!"},
      {"float.tif", format(SAMPLEFORMAT_IEEEFP),
       "TIFF - page 1 holds floating-point voxels, not unsigned 8-bit grey values!"},
      {"complex.tif", format(SAMPLEFORMAT_COMPLEXINT),
       "TIFF - page 1 holds sample format 5 voxels, not unsigned 8-bit grey values!"},
  };
  const std::string thread = ThreadLine(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(WriteTiffPages(dir / c.name, c.pages, error)) << error;
    const ProcessResult run = RunDorvane({c.name, "out.tif"}, dir / "");
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LinesOf(run.out),
              Join({{thread}, Echo(c.name, "out.tif"),
                    FailedRead(c.name, {c.reason, "iRes13002", "Unable to open TIFF - file!"})}))
        << run.out;
    // A refused input leaves no output file.
    EXPECT_FALSE(Exists("out.tif"));
  }
}
} // namespace
