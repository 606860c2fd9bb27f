// Dorvane on the real confocal stack of ../shared/data/stacks.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "tiff/TiffCubeFixtures.h"
#include "commandlinetools/sample/GreyStack.h"

namespace
{
namespace fs = std::filesystem;

const std::string kStacks = SHARED_DATA_DIR "/stacks";
const std::string kConfocal = kStacks + "/confocal-neuron-409x415x119.tif";

#define SKIP_WITHOUT_REAL_STACK()                                                        \
  if (!fs::exists(kConfocal))                                                            \
  GTEST_SKIP() << "the real confocal stack is not in " << kStacks << "; nothing to filter"

// Dorvane takes an argument starting with '/' for an option: the stack is
// named relative to the working folder.
std::string RelativeToFolder(const std::string& path, const std::string& folder)
{
  return fs::relative(path, folder).string();
}

void ExpectFilteredLikeItsInput(const std::string& output, const int size[3])
{
  const StackFacts facts = ReadStackFacts(output);
  EXPECT_EQ(facts.result, 0);
  EXPECT_EQ(std::vector<int>(facts.size, facts.size + 3), std::vector<int>(size, size + 3));
  // The stack has no description: it is read, and written, with spacing 1.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(facts.spacing[i], 1.0);
  GreyStack filtered;
  ASSERT_TRUE(ReadGreyStack(output, filtered));
  const auto [low, high] = std::minmax_element(filtered.bytes.begin(), filtered.bytes.end());
  EXPECT_LT(*low, *high) << "the filtered stack is constant";
}

std::vector<std::string> Arguments(const std::string& option, const std::string& input,
                                   const std::string& output)
{
  std::vector<std::string> args;
  if (!option.empty())
    args.push_back(option);
  args.insert(args.end(), {input, output});
  return args;
}

// One run of the whole stack takes about 20 s on two cores (minutes under
// the address sanitizer), so the whole stack is filtered once, with the
// defaults, and not in sanitizer builds; the diffusivities and the thread
// counts are compared on a crop, which runs the same code.
TEST(DorvaneRealStack, WholeStackIsFilteredKeepingSizeAndSpacing)
{
  SKIP_WITHOUT_REAL_STACK();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under the sanitizers; the crop test runs the same code";
#endif
  ScratchFolder dir;
  const std::string input = RelativeToFolder(kConfocal, dir / "");
  const ProcessResult run = RunDorvane({input, "filtered.tif"}, dir / "", 0);
  ASSERT_TRUE(run.exited) << run.err;
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const int size[3] = {409, 415, 119};
  ExpectFilteredLikeItsInput(dir / "filtered.tif", size);
}

TEST(DorvaneRealStack, CropIsFilteredWithEveryDiffusivityAndOneThreadWritesWhatAllCoresWrite)
{
  SKIP_WITHOUT_REAL_STACK();
  ScratchFolder dir;
  // 208 x 104 x 40 voxels around the cell body (near voxel 168, 122, 10):
  // 16 blocks of 52 x 26 x 40, more than threads.
  GreyStack whole;
  ASSERT_TRUE(ReadGreyStack(kConfocal, whole));
  GreyStack crop(208, 104, 40);
  for (int z = 0; z < crop.nz; ++z)
    for (int y = 0; y < crop.ny; ++y)
      for (int x = 0; x < crop.nx; ++x)
        crop.at(x, y, z) = whole.at(x + 64, y + 70, z);
  ASSERT_TRUE(WriteGreyStack(dir / "crop.tif", crop, COMPRESSION_NONE));
  const int size[3] = {crop.nx, crop.ny, crop.nz};

  const struct
  {
    const char* option;
    bool alsoOnOneThread;
  } cases[] = {{"", true}, {"-weikert", true}, {"-perona", false}, {"-blacksapiro", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.option ? c.option : "default");
    const ProcessResult run = RunDorvane(Arguments(c.option, "crop.tif", "all.tif"), dir / "", 0);
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    ExpectFilteredLikeItsInput(dir / "all.tif", size);
    if (!c.alsoOnOneThread)
      continue;
    const ProcessResult single =
        RunDorvane(Arguments(c.option, "crop.tif", "one.tif"), dir / "", 1);
    ASSERT_TRUE(single.exited && single.status == 0) << single.out << single.err;
    EXPECT_TRUE(FileBytes(dir / "one.tif") == FileBytes(dir / "all.tif"))
        << "the thread count changed the filtered bytes";
  }
}
} // namespace
