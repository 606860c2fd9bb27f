// Does Dorvane remove noise? A clean stack of neurites, a noisy copy, and
// the filtered noisy copy compared with the clean stack.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <iostream>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "tiff/TiffCubeFixtures.h"
#include "commandlinetools/sample/GreyStack.h"

namespace
{
TEST(DorvaneQuality, FilteredNoisyStackIsCloserToTheCleanOneForEveryDiffusivity)
{
  ScratchFolder dir;
  const GreyStack clean = NeuriteStack(48, 48, 24);
  const GreyStack noisy = WithGaussianNoise(clean, 30.0, 3);
  ASSERT_TRUE(WriteGreyStack(dir / "noisy.tif", noisy, COMPRESSION_NONE));
  // The noisy stack's PSNR against the clean one is the baseline that every filtered run below
  // must beat.
  const double noisyPsnr = PsnrAfterBestAffineMap(noisy, clean);

  // The empty string stands for the default run, which passes no option at all.
  const std::vector<std::string> options = {"", "-perona", "-weikert", "-blacksapiro"};
  for (const std::string& option : options) {
    SCOPED_TRACE(option.empty() ? "default" : option);
    std::vector<std::string> args;
    if (!option.empty())
      args.push_back(option);
    args.insert(args.end(), {"noisy.tif", "filtered.tif"});
    // Every option writes to the same filtered.tif, so each result is read back and scored before
    // the next run replaces it.
    const ProcessResult run = RunDorvane(args, dir / "", 0);
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    GreyStack filtered;
    ASSERT_TRUE(ReadGreyStack(dir / "filtered.tif", filtered));
    const double filteredPsnr = PsnrAfterBestAffineMap(filtered, clean);
    std::cout << (option.empty() ? "default" : option) << ": PSNR noisy " << noisyPsnr
              << " dB, filtered " << filteredPsnr << " dB" << std::endl;
    // Each diffusivity must gain more than 1 dB over the noisy baseline; the line printed above
    // shows both values when it falls short.
    EXPECT_GT(filteredPsnr, noisyPsnr + 1.0);
  }
}
} // namespace
