// Spindlow on stacks that ITK's reader reads past or otherwise than other
// programs: a short DateTime (read 20 bytes long), a DotRange (a crash), and
// palette maps under which ITK's foreground is not the stored non-zero
// indices. The same stacks with well-formed tags and grey maps trace as the
// plain grey stack does.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <gtest/gtest.h>

#include "ColourMaps.h"
#include "HocMorphology.h"
#include "NeuronCheck.h"
#include "ReaderTags.h"
#include "RoundTrip.h"
#include "SpindlowRun.h"
#include "TiffPagesWriter.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
class SpindlowItkRules : public ::testing::Test
{
protected:
  void SetUp() override
  {
    body = WriteTreeStack(SampleNeuron(), SampleStackSize, dir.Path() / "grey.tif",
                          SampleMinRadiusInVoxels);
    std::string error;
    ASSERT_TRUE(ReadGreyStack((dir.Path() / "grey.tif").string(), tree, error)) << error;
  }

  // Writes the tree with the tags as stack.tif in a folder of its own (the
  // HOC file names its stack) and traces it there.
  ProcessResult Trace(const std::string& folder, const ReaderTags& tags)
  {
    std::filesystem::create_directory(dir.Path() / folder);
    std::string error;
    EXPECT_TRUE(WriteTiffPages((dir.Path() / folder / "stack.tif").string(),
                               TaggedPages(tree, tags), error))
        << error;
    const ProcessResult run = RunSpindlow(
        DialoguePass("stack.tif", body[0], body[1], body[2], "out.hoc"), dir.Path() / folder, 120);
    EXPECT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "")
                            << "\n" << run.out << run.err;
    return run;
  }

  ScratchFolder dir;
  std::array<int, 3> body;
  GreyStack tree;
};

ReaderTags WithDateTime(const std::string& text)
{
  ReaderTags tags;
  tags.hasDateTime = true;
  tags.dateTime = text;
  return tags;
}

ReaderTags WithColourMap(const std::vector<std::uint16_t>& map)
{
  ReaderTags tags;
  tags.colourMap = map;
  return tags;
}
} // namespace

TEST_F(SpindlowItkRules, TagsTheReaderReadsPastAndMapsThatChangeTheForegroundEndWith255)
{
  // Before, the short DateTime traced with status 0 (read past its block),
  // DotRange crashed the reader, the inverted map traced the background and
  // the map sending 255 to black traced the cell body alone.
  ReaderTags dotRange;
  dotRange.hasDotRange = true;
  struct Case
  {
    const char* folder;
    ReaderTags tags;
    const char* reason;
  };
  const Case cases[] = {
      {"date-time", WithDateTime("2024:01:01"),
       "page 1 holds tag 306 (DateTime) as 10 characters, fewer than the 19 the format fixes, "
       "which the image reader reads past."},
      {"dot-range", dotRange,
       "page 1 holds tag 336 (DotRange), whose two values the image reader reads as one: it "
       "crashes."},
      {"inverted", WithColourMap(GreyMap([](int i) { return (255 - i) * 257; })),
       "page 1 has a colour map that shows index 0 as (red 65535, green 65535, blue 65535), not "
       "black, so which voxels are foreground would depend on the reader; save it as a grey "
       "stack or with a grey map."},
      // Page 24 is the first the tree reaches: index 255 is used from there.
      {"255-black", WithColourMap(GreyMap([](int i) { return i == 255 ? 0 : i * 257; })),
       "page 24 has a colour map that shows index 255 as (red 0, green 0, blue 0), which the "
       "image reader reads as 0, so which voxels are foreground would depend on the reader; save "
       "it as a grey stack or with a grey map."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.folder);
    const ProcessResult run = Trace(c.folder, c.tags);
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("The stack stack.tif cannot be traced: ") + c.reason + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Load Image File: done"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / c.folder / "out.hoc"));
  }
}

TEST_F(SpindlowItkRules, FullLengthDateTimeAndGreyMapsTraceAsTheGreyStack)
{
  const ProcessResult plain = Trace("plain", ReaderTags());
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  const std::string expected = FileText(dir.Path() / "plain" / "out.hoc");
  HocMorphology hoc;
  std::string error;
  ASSERT_EQ(hoc.Read((dir.Path() / "plain" / "out.hoc").string(), error), 0) << error;
  const NeuronReport neuron = CheckInNeuron(dir.Path() / "plain" / "out.hoc", dir.Path() / "plain");
  ExpectNeuronAcceptsMorphology(neuron, static_cast<int>(hoc.Sections().size()));
  ExpectLoaderRebuildsMorphology(dir.Path() / "plain" / "out.hoc", hoc, neuron);
  EXPECT_GT(hoc.Sections().size(), 1u);

  struct Case
  {
    const char* folder;
    ReaderTags tags;
  };
  const Case cases[] = {
      {"date-time", WithDateTime("2024:01:01 00:00:00")},
      {"grey-257", WithColourMap(GreyMap([](int i) { return i * 257; }))},
      {"grey-256", WithColourMap(GreyMap([](int i) { return i * 256; }))},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.folder);
    const ProcessResult run = Trace(c.folder, c.tags);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(FileText(dir.Path() / c.folder / "out.hoc"), expected);
  }
}

TEST_F(SpindlowItkRules, MasksWhoseUnusedMapEntriesAreBlackTraceAsTheSameIndicesInGreyFaultMended)
{
  // A binary mask saved by PIL in mode 'P' (black and white at indices 0 and
  // 1, the 254 other entries black) and a hand-written map that is black
  // but at the tree's 255 were refused for an entry no voxel holds.
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
  {
    GTEST_SKIP() << "/usr/bin/python3 cannot import PIL, which writes the mask";
  }
  GreyStack ones = tree;
  for (std::vector<std::uint8_t>& page : ones.pages)
    for (std::uint8_t& voxel : page)
      voxel = voxel != 0 ? 1 : 0;
  std::filesystem::create_directory(dir.Path() / "grey-ones");
  std::filesystem::create_directory(dir.Path() / "pil");
  std::string error;
  ASSERT_TRUE(
      WriteTiffPages((dir.Path() / "grey-ones" / "stack.tif").string(), GreyPages(ones), error))
      << error;
  const std::string convert =
      "/usr/bin/python3 -c 'import sys\n"
      "from PIL import Image, ImageSequence\n"
      "pages = []\n"
      "for page in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
      "    mask = Image.frombytes(\"P\", page.size, page.tobytes())\n"
      "    mask.putpalette([0, 0, 0, 255, 255, 255])\n"
      "    pages.append(mask)\n"
      "pages[0].save(sys.argv[2], save_all=True, append_images=pages[1:])' '" +
      (dir.Path() / "grey-ones" / "stack.tif").string() + "' '" +
      (dir.Path() / "pil" / "stack.tif").string() + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0) << convert;

  ASSERT_EQ(Trace("plain", ReaderTags()).status, 0);
  ASSERT_EQ(Trace("black-but-255", WithColourMap(GreyMap([](int i) { return i == 255 ? 65535 : 0; })))
                .status,
            0);
  for (const char* folder : {"grey-ones", "pil"})
  {
    const ProcessResult run = RunSpindlow(
        DialoguePass("stack.tif", body[0], body[1], body[2], "out.hoc"), dir.Path() / folder, 120);
    ASSERT_EQ(run.status, 0) << folder << "\n" << run.out << run.err;
  }
  struct Pair
  {
    const char* traced;
    const char* sameAs; // the folder whose HOC file it must equal
  };
  const Pair pairs[] = {{"pil", "grey-ones"}, {"black-but-255", "plain"}};
  for (const Pair& p : pairs)
  {
    SCOPED_TRACE(p.traced);
    const std::filesystem::path hoc = dir.Path() / p.traced / "out.hoc";
    EXPECT_EQ(FileText(hoc), FileText(dir.Path() / p.sameAs / "out.hoc"));
    HocMorphology morphology;
    ASSERT_EQ(morphology.Read(hoc.string(), error), 0) << error;
    EXPECT_GT(morphology.Sections().size(), 1u);
    const NeuronReport neuron = CheckInNeuron(hoc, dir.Path() / p.traced);
    ExpectNeuronAcceptsMorphology(neuron, static_cast<int>(morphology.Sections().size()));
    ExpectLoaderRebuildsMorphology(hoc, morphology, neuron);
  }
}

TEST_F(SpindlowItkRules, SchemesTheReaderCannotDecodeEndWith255InTheChecksWords)
{
  // The system's libtiff decodes LZMA and ZSTD, ITK's own does not: the run
  // ended with 255 and ITK's exception text ("TIFF CODEC ... is not
  // supported") instead of the check's reason.
  for (const char* scheme : {"lzma", "zstd"})
  {
    SCOPED_TRACE(scheme);
    const std::filesystem::path folder = dir.Path() / scheme;
    std::filesystem::create_directory(folder);
    const std::string command = std::string("tiffcp -c ") + scheme + " '" +
                                (dir.Path() / "grey.tif").string() + "' '" +
                                (folder / "stack.tif").string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
    {
      std::cout << "[  SKIPPED ] tiffcp cannot write " << scheme << " here" << std::endl;
      continue;
    }
    const ProcessResult run = RunSpindlow(
        DialoguePass("stack.tif", body[0], body[1], body[2], "out.hoc"), folder, 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find("The stack stack.tif cannot be traced: page 1 is compressed with "
                           "scheme " +
                           std::string(std::string(scheme) == "lzma" ? "34925" : "50000") +
                           ", which the image reader cannot decode; save it uncompressed or with "
                           "LZW, Deflate or PackBits.\n"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.hoc"));
  }
}
