// The page-structure check that runs before ITK reads a stack: stacks that
// ITK would read wrongly, or never finish reading, are refused with a reason.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "SpindlowRun.h"
#include "TiffPages.h"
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
  ScratchDirectory dir;
  for (const StackCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "stack.tif").string();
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

TEST(StackStructureCheck, PageChainThatLoopsIsRefusedInsteadOfReadForever)
{
  ScratchDirectory dir;
  const std::string path = (dir / "loop.tif").string();
  std::string error;
  ASSERT_TRUE(WriteTiffPages(path, {Page(4, 4)}, error)) << error;
  ASSERT_TRUE(LoopFirstPageToItself(path, error)) << error;
  std::ostringstream out;
  EXPECT_EQ(CheckStackStructure(path.c_str(), out), -1);
  EXPECT_NE(out.str().find("its page chain loops back after page 1"), std::string::npos)
      << out.str();
}

TEST(StackStructureCheck, FilesThatAreNoTiffAreLeftToTheImageReader)
{
  ScratchDirectory dir;
  std::ofstream(dir / "text.tif") << "this is not an image\n";
  std::ofstream(dir / "header-only.tif", std::ios::binary) << std::string("II*\0\x08\0\0\0", 8);
  for (const char* name : {"text.tif", "header-only.tif", "missing.tif"})
  {
    SCOPED_TRACE(name);
    std::ostringstream out;
    EXPECT_EQ(CheckStackStructure((dir / name).c_str(), out), 0);
    EXPECT_EQ(out.str(), "");
  }
}
} // namespace
