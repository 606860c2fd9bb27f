// Both stack readers run as programs on the same stacks: Deflate pages whose
// last strip holds all RowsPerStrip rows (read right, as tifffile reads
// them), damaged Deflate streams and streams of more rows than their strip
// (refused by both before a voxel is used), and the types each program
// refuses, with the page and the reason.
// SPINDLOW_UNDER_TEST and DORVANE_UNDER_TEST name other builds to run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FixtureStacks.h"
#include "HandLaidStack.h"
#include "NeuronCheck.h"
#include "SpindlowRun.h"
#include "TiffFileEdit.h"
#include "TiffPageRows.h"
#include "TiffPagesWriter.h"

namespace
{
namespace fs = std::filesystem;

std::string Program(const char* variable, const char* built)
{
  const char* other = std::getenv(variable);
  return other != nullptr ? other : built;
}

ProcessResult Trace(const ScratchFolder& dir, const std::string& stack, const std::string& hoc)
{
  // The cross's middle, where the square is.
  return RunProgram({Program("SPINDLOW_UNDER_TEST", SPINDLOW_PATH)},
                    DialoguePass(stack, 10, 7, 1, hoc), dir.Path(), 300);
}

ProcessResult Filter(const ScratchFolder& dir, const std::string& stack, const std::string& out)
{
  return RunProgram({Program("DORVANE_UNDER_TEST", DORVANE_PATH), stack, out}, "", dir.Path(), 300);
}

// The voxels tifffile reads from the stack, as a string of bytes; the
// Python's complaint when it refuses the stack.
std::string TifffileVoxels(const fs::path& stack)
{
  const ProcessResult run =
      RunProgram({"/usr/bin/python3", "-c",
                  "import sys, tifffile; sys.stdout.buffer.write(tifffile.imread(sys.argv[1])"
                  ".tobytes())",
                  stack.string()},
                  "", stack.parent_path(), 60);
  return run.status == 0 ? run.out : "refused: " + run.err;
}

// The HOC file traced from `stack`, as if traced from `as`: the files of two
// stacks differ only in the stack's name they quote.
std::string HocAs(const fs::path& hoc, const std::string& stack, const std::string& as)
{
  std::string text = FileText(hoc);
  const std::string quoted = "data file:" + stack;
  const std::size_t name = text.find(quoted);
  if (name != std::string::npos)
    text.replace(name, quoted.size(), "data file:" + as);
  return text;
}

void WriteStack(const fs::path& path, const std::vector<TiffPage>& pages)
{
  std::vector<StripPlace> places;
  ASSERT_TRUE(WriteFileBytes(path.string(), HandLaidStackBytes(pages, places)));
}

// The pages uncompressed, in the same strips.
std::vector<TiffPage> Uncompressed(std::vector<TiffPage> pages)
{
  for (TiffPage& p : pages)
    p.compression = COMPRESSION_NONE;
  return pages;
}

TEST(StackReadersOnDeflate, LastStripsOfWholeRowsInStoredBlocksReadAsTifffileReadsThemFaultMended)
{
  // libtiff's libdeflate path left 139 of the 140 voxels of every page's
  // last strip unwritten: Dorvane filtered them with status 0.
  ScratchFolder dir;
  const std::vector<TiffPage> s = SmallDeflateStack();
  WriteStack(dir.Path() / "padded.tif", s);
  WriteStack(dir.Path() / "plain.tif", Uncompressed(s));
  const std::vector<unsigned char> voxels = StackBytes(s);
  ASSERT_EQ(TifffileVoxels(dir.Path() / "padded.tif"), std::string(voxels.begin(), voxels.end()));

  const ProcessResult padded = Filter(dir, "padded.tif", "padded-out.tif");
  const ProcessResult plain = Filter(dir, "plain.tif", "plain-out.tif");
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(padded.status, 0) << padded.out;
  EXPECT_EQ(FileText(dir.Path() / "padded-out.tif"), FileText(dir.Path() / "plain-out.tif"));

  const ProcessResult traced = Trace(dir, "padded.tif", "padded.hoc");
  const ProcessResult tracedPlain = Trace(dir, "plain.tif", "plain.hoc");
  ASSERT_EQ(tracedPlain.status, 0) << tracedPlain.out << tracedPlain.err;
  EXPECT_EQ(traced.status, 0) << traced.out << traced.err;
  EXPECT_EQ(HocAs(dir.Path() / "padded.hoc", "padded.tif", "plain.tif"),
            FileText(dir.Path() / "plain.hoc"));
  const NeuronReport neuron = CheckInNeuron(dir.Path() / "padded.hoc", dir.Path());
  ExpectNeuronAcceptsMorphology(neuron, neuron.sections);
}

struct DamageCase
{
  const char* what;
  std::vector<TiffPage> pages;
  std::function<void(std::vector<unsigned char>&, const std::vector<StripPlace>&)> damage;
  const char* reason;
};

TEST(StackReadersOnDeflate, DamagedStreamsAndStreamsOfMoreRowsAreRefusedByBothFaultMended)
{
  // libtiff returned the first bytes and zeros without a word, and decoded a
  // stream of more rows than its strip as far as asked; Spindlow's check
  // decoded row by row and missed damage after the last row. Both programs
  // went on with status 0.
  auto intact = [](std::vector<unsigned char>&, const std::vector<StripPlace>&) {};
  auto lastByteOfPage2 = [](std::vector<unsigned char>& b,
                            const std::vector<StripPlace>& places) {
    for (const StripPlace& p : places)
      if (p.page == 1 && p.strip == 1)
        b[p.offset + p.bytes - 1] ^= 1;
  };
  TiffPage extraRow = SmallDeflatePage();
  extraRow.handLaid.extraRows = 1;
  const std::vector<DamageCase> cases = {
      {"the Adler-32 checksum of page 2's last strip changed", SmallDeflateStack(), lastByteOfPage2,
       "page 2 is damaged: strip 2 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"a stream of a row more than its strip", std::vector<TiffPage>(3, extraRow), intact,
       "page 1 is damaged: strip 2 does not decode (libdeflate: its stream holds more than the "
       "160 bytes of 8 rows)"},
  };
  ScratchFolder dir;
  for (const DamageCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<StripPlace> places;
    std::vector<unsigned char> bytes = HandLaidStackBytes(c.pages, places);
    c.damage(bytes, places);
    ASSERT_TRUE(WriteFileBytes((dir.Path() / "damaged.tif").string(), bytes));

    const ProcessResult traced = Trace(dir, "damaged.tif", "damaged.hoc");
    EXPECT_EQ(traced.status, 255) << traced.out;
    EXPECT_NE(traced.out.find(std::string("The stack damaged.tif cannot be traced: ") + c.reason +
                              ".\n"),
              std::string::npos)
        << traced.out;
    EXPECT_FALSE(fs::exists(dir.Path() / "damaged.hoc"));

    const ProcessResult filtered = Filter(dir, "damaged.tif", "out.tif");
    EXPECT_EQ(filtered.status, 1) << filtered.out;
    EXPECT_NE(filtered.out.find(std::string("TIFF - ") + c.reason +
                                "!\niRes13002\nUnable to open TIFF - file!\n"
                                "Error loading file damaged.tif"),
              std::string::npos)
        << filtered.out;
    EXPECT_FALSE(fs::exists(dir.Path() / "out.tif"));
  }
}

TEST(StackReadersOnDeflate, TheFirstFaultyPageIsNamedWhicheverRuleItBreaks)
{
  // Deflate strips are inflated together after the walk over the pages:
  // their fault must still come in page order with the faults the walk finds.
  auto damageStrip = [](std::uint32_t page) {
    return [page](std::vector<unsigned char>& b, const std::vector<StripPlace>& places) {
      for (const StripPlace& p : places)
        if (p.page == page && p.strip == 0)
          b[p.offset + p.bytes - 1] ^= 1;
    };
  };
  struct OrderCase
  {
    const char* what;
    std::function<void(std::vector<unsigned char>&, const std::vector<StripPlace>&)> damage;
    int shortListPage;  // page whose strip offsets list one strip
    const char* reason;
  };
  const OrderCase cases[] = {
      {"damaged page 2, a short list on page 3", damageStrip(1), 3,
       "page 2 is damaged: strip 1 does not decode (libdeflate: bad data or Adler-32 checksum)"},
      {"a short list on page 2, damaged page 3", damageStrip(2), 2,
       "page 2 lists 1 strip offsets, but its 15 rows in strips of 8 need 2"},
  };
  ScratchFolder dir;
  for (const OrderCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<StripPlace> places;
    std::vector<unsigned char> bytes = HandLaidStackBytes(SmallDeflateStack(), places);
    c.damage(bytes, places);
    const std::string path = (dir.Path() / "faults.tif").string();
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    TiffFileEdit edit(path);
    edit.SetCount(c.shortListPage, TIFFTAG_STRIPOFFSETS, 1);
    std::string error;
    ASSERT_TRUE(edit.Save(path, error)) << error;

    const ProcessResult traced = Trace(dir, "faults.tif", "faults.hoc");
    EXPECT_EQ(traced.status, 255);
    EXPECT_NE(traced.out.find(std::string("cannot be traced: ") + c.reason + ".\n"),
              std::string::npos)
        << traced.out;
    const ProcessResult filtered = Filter(dir, "faults.tif", "out.tif");
    EXPECT_EQ(filtered.status, 1);
    EXPECT_NE(filtered.out.find(std::string("TIFF - ") + c.reason + "!\n"), std::string::npos)
        << filtered.out;
  }
}

// A run of `argv` in dir on 2 threads with its address space capped at
// `megabytes`.
[[maybe_unused]] ProcessResult RunCapped(std::vector<std::string> argv, const std::string& input,
                        const ScratchFolder& dir, int megabytes)
{
  setenv("OMP_NUM_THREADS", "2", 1);
  argv.insert(argv.begin(), {"/bin/sh", "-c",
                             "ulimit -v " + std::to_string(megabytes * 1024) +
                                 " && exec \"$0\" \"$@\""});
  return RunProgram(argv, input, dir.Path(), 300);
}

TEST(StackReadersOnDeflate, StacksAreReadInTheMemoryOfTheirPagesNotOfWhatTheyClaimFaultMended)
{
  // The check reserved a buffer of RowsPerStrip rows a thread, at most 1032
  // times the strip's bytes: some 270 MB a thread for these 512 x 512 pages
  // without a RowsPerStrip entry (stored blocks), and the 256 MB the
  // hostile pages claim; both programs said "page 1 cannot be read (Cannot
  // allocate memory)" under a cap they otherwise run within.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the cap leaves";
#else
  const int megabytes = 256;
  TiffPage validPage = SmallDeflatePage();
  validPage.width = validPage.height = validPage.rowsPerStrip = 512;
  validPage.handLaid.rowsPerStripEntry = false;
  validPage.handLaid.padLastStrip = false;
  const std::vector<TiffPage> valid(4, validPage);
  TiffPage hostilePage = SmallDeflatePage();
  hostilePage.width = hostilePage.height = hostilePage.rowsPerStrip = 16384;
  hostilePage.handLaid.padLastStrip = false;
  hostilePage.handLaid.missingRows = 16384 - 16;
  hostilePage.fill = TiffVoxels::Noise;
  const std::vector<TiffPage> hostile(3, hostilePage);
  const std::string claim = "page 1 is damaged: strip 1 does not decode (libdeflate: its stream "
                            "ends after 262144 bytes, its 16384 rows need 268435456)";
  ScratchFolder dir;
  WriteStack(dir.Path() / "valid.tif", valid);
  WriteStack(dir.Path() / "plain.tif", Uncompressed(valid));
  WriteStack(dir.Path() / "hostile.tif", hostile);

  const std::string spindlow = Program("SPINDLOW_UNDER_TEST", SPINDLOW_PATH);
  const ProcessResult traced =
      RunCapped({spindlow}, DialoguePass("valid.tif", 256, 256, 1, "valid.hoc"), dir, megabytes);
  ASSERT_EQ(traced.status, 0) << traced.out << traced.err;
  const ProcessResult tracedPlain =
      RunProgram({spindlow}, DialoguePass("plain.tif", 256, 256, 1, "plain.hoc"), dir.Path(), 300);
  ASSERT_EQ(tracedPlain.status, 0) << tracedPlain.out << tracedPlain.err;
  EXPECT_EQ(HocAs(dir.Path() / "valid.hoc", "valid.tif", "plain.tif"),
            FileText(dir.Path() / "plain.hoc"));
  const NeuronReport neuron = CheckInNeuron(dir.Path() / "valid.hoc", dir.Path());
  ExpectNeuronAcceptsMorphology(neuron, neuron.sections);

  const std::string dorvane = Program("DORVANE_UNDER_TEST", DORVANE_PATH);
  const ProcessResult filtered =
      RunCapped({dorvane, "valid.tif", "valid-out.tif"}, "", dir, megabytes);
  ASSERT_EQ(filtered.status, 0) << filtered.out << filtered.err;
  const ProcessResult filteredPlain = Filter(dir, "plain.tif", "plain-out.tif");
  ASSERT_EQ(filteredPlain.status, 0) << filteredPlain.out;
  EXPECT_EQ(FileText(dir.Path() / "valid-out.tif"), FileText(dir.Path() / "plain-out.tif"));

  const ProcessResult tracedHostile =
      RunCapped({spindlow}, DialoguePass("hostile.tif", 1, 1, 1, "hostile.hoc"), dir, megabytes);
  EXPECT_EQ(tracedHostile.status, 255) << tracedHostile.out << tracedHostile.err;
  EXPECT_NE(tracedHostile.out.find("The stack hostile.tif cannot be traced: " + claim + ".\n"),
            std::string::npos)
      << tracedHostile.out;
  const ProcessResult filteredHostile =
      RunCapped({dorvane, "hostile.tif", "hostile-out.tif"}, "", dir, megabytes);
  EXPECT_EQ(filteredHostile.status, 1) << filteredHostile.out << filteredHostile.err;
  EXPECT_NE(filteredHostile.out.find("TIFF - " + claim + "!\n"), std::string::npos)
      << filteredHostile.out;
#endif
}

struct TypeCase
{
  const char* what;
  std::vector<TiffPage> pages;
  std::function<void(TiffFileEdit&)> edit;
  const char* spindlowReason;  // nullptr: traced
  const char* dorvaneLines;    // the lines after "Read Tiff File:<name>"
};

TEST(StackReaderTypes, RefusedTypesAndSizesNameThePageAndTheReasonFaultMended)
{
  // Dorvane said only "TIFF - type is not supported!" or "Slices int TIFF -
  // stack are of different sizes!"; Spindlow left 64-bit floats and 12-bit
  // voxels to the image reader, which stopped with its exception text.
  TiffPage grey16;
  grey16.bitsPerSample = 16;
  TiffPage float64;
  float64.bitsPerSample = 64;
  float64.sampleFormat = SAMPLEFORMAT_IEEEFP;
  TiffPage narrow;
  narrow.width = 12;
  TiffPage tiled;
  tiled.tileEdge = 16;
  TiffPage rgb;
  rgb.samplesPerPixel = 3;
  auto none = [](TiffFileEdit&) {};
  const std::vector<TypeCase> cases = {
      {"pages in tiles", {tiled, tiled}, none,
       "page 1 is stored in tiles, which the image reader cannot read; save it in strips",
       "TIFF - page 1 is stored in tiles, not in strips!\niRes13004\n"
       "TIFF - type is not supported!\n"},
      {"a page of three samples", {TiffPage(), rgb}, none,
       "page 2 has 3 samples per voxel; the tracer reads one (a grey or binary stack)",
       "TIFF - page 2 has 3 samples per voxel, not one unsigned 8-bit grey value!\niRes13004\n"
       "TIFF - type is not supported!\n"},
      {"16-bit pages", {TiffPage(), grey16}, none,
       "page 2 holds unsigned 16-bit integer voxels, page 1 unsigned 8-bit integer voxels; all "
       "pages must have one voxel format",
       "TIFF - page 2 holds 16-bit voxels, not unsigned 8-bit grey values!\niRes13004\n"
       "TIFF - type is not supported!\n"},
      {"pages of different sizes", {TiffPage(), narrow}, none,
       "page 2 is 12 x 16 voxels, page 1 is 16 x 16; all pages must have one size",
       "TIFF - page 2 is 12 x 16 voxels, page 1 is 16 x 16!\niRes13003\n"
       "Slices int TIFF - stack are of different sizes!\n"},
      {"64-bit floats", {float64, float64}, none,
       "its voxels are 64-bit floating point values, which the image reader cannot read; save it "
       "with 32-bit floats",
       "TIFF - page 1 holds 64-bit voxels, not unsigned 8-bit grey values!\niRes13004\n"
       "TIFF - type is not supported!\n"},
      {"12-bit voxels", {grey16, grey16},
       [](TiffFileEdit& e) {
         e.SetValue(1, TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 12);
         e.SetValue(2, TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 12);
       },
       "its voxels are unsigned 12-bit integer values, which the image reader cannot read; save "
       "it with 8 or 16 bits per voxel",
       "TIFF - page 1 holds 12-bit voxels, not unsigned 8-bit grey values!\niRes13004\n"
       "TIFF - type is not supported!\n"},
  };
  ScratchFolder dir;
  for (const TypeCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = (dir.Path() / "typed.tif").string();
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    TiffFileEdit edit(path);
    c.edit(edit);
    ASSERT_TRUE(edit.Save(path, error)) << error;

    const ProcessResult traced = Trace(dir, "typed.tif", "typed.hoc");
    EXPECT_EQ(traced.status, 255) << traced.out << traced.err;
    EXPECT_NE(traced.out.find(std::string("The stack typed.tif cannot be traced: ") +
                              c.spindlowReason + ".\n"),
              std::string::npos)
        << traced.out << traced.err;

    const ProcessResult filtered = Filter(dir, "typed.tif", "out.tif");
    EXPECT_EQ(filtered.status, 1) << filtered.out;
    EXPECT_NE(filtered.out.find(std::string("Read Tiff File:typed.tif\n") + c.dorvaneLines +
                                "Error loading file typed.tif"),
              std::string::npos)
        << filtered.out;
  }
}

} // namespace
