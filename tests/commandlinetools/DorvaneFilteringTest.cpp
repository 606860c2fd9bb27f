// Dorvane filtering small generated stacks end to end: what the options
// change in the output, what the output keeps of its input, and how the
// program ends when names or memory run out.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "tiff/TiffCubeFixtures.h"
#include "commandlinetools/sample/GreyStack.h"
#include "foundation/cube/DataCube.h"

namespace
{
namespace fs = std::filesystem;

class DorvaneFiltering : public ::testing::Test
{
protected:
  void SetUp() override
  {
    noisy = WithGaussianNoise(NeuriteStack(24, 20, 10), 20.0, 11);
    ASSERT_TRUE(WriteGreyStack(dir / "in.tif", noisy, COMPRESSION_NONE));
  }

  // Filters in.tif with the options into `output`; the output's bytes.
  std::vector<unsigned char> Filter(std::vector<std::string> options, const std::string& output)
  {
    options.push_back("in.tif");
    options.push_back(output);
    const ProcessResult run = RunDorvane(options, dir / "");
    EXPECT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    return FileBytes(dir / output);
  }

  ScratchFolder dir;
  GreyStack noisy;
};

TEST_F(DorvaneFiltering, OptionsChooseTheDiffusivityAndOnlyTheLastOneCounts)
{
  std::map<std::string, std::vector<unsigned char>> out;
  out["default"] = Filter({}, "default.tif");
  out["perona"] = Filter({"-perona"}, "perona.tif");
  out["weikert"] = Filter({"-weikert"}, "weikert.tif");
  out["blacksapiro"] = Filter({"-blacksapiro"}, "blacksapiro.tif");
  for (const auto& [name, bytes] : out)
    ASSERT_FALSE(bytes.empty()) << name;
  // Each diffusivity filters differently from the others and from the
  // fixed coefficients of the default.
  for (const auto& [a, bytesA] : out)
    for (const auto& [b, bytesB] : out) {
      if (a < b) {
        EXPECT_TRUE(bytesA != bytesB) << a << " and " << b << " give the same stack";
      }
    }

  EXPECT_TRUE(Filter({"-perona:0.5"}, "perona-value.tif") == out["perona"]);
  EXPECT_TRUE(Filter({"-Perona"}, "capital.tif") == out["default"]);
  EXPECT_TRUE(Filter({"-unknown", "-x:y"}, "unknown.tif") == out["default"]);
  EXPECT_TRUE(Filter({"-perona", "-blacksapiro", "-weikert"}, "last.tif") == out["weikert"]);
}

TEST_F(DorvaneFiltering, OutputKeepsTheSizeAndSpacingOfItsInput)
{
  // A stack with its cube description, as Dorvane writes it.
  {
    DataCube cube;
    FillCube(cube, noisy.nx, noisy.ny, noisy.nz, 0.5, 0.5, 1.25,
             [&](int x, int y, int z) { return float(noisy.at(x, y, z)); });
    ASSERT_EQ(cube.WriteToTIFF((dir / "described.tif").c_str()), 0);
  }
  const struct
  {
    const char* input;
    double spacing[3];
  } cases[] = {{"described.tif", {0.5, 0.5, 1.25}}, {"in.tif", {1.0, 1.0, 1.0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ProcessResult run = RunDorvane({c.input, "out.tif"}, dir / "");
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    const StackFacts facts = ReadStackFacts(dir / "out.tif");
    EXPECT_EQ(facts.result, 0);
    EXPECT_EQ(std::vector<int>(facts.size, facts.size + 3),
              (std::vector<int>{noisy.nx, noisy.ny, noisy.nz}));
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(facts.spacing[i], c.spacing[i]);
    GreyStack filtered;
    ASSERT_TRUE(ReadGreyStack(dir / "out.tif", filtered));
    EXPECT_NE(filtered.bytes, noisy.bytes);
  }
}

TEST_F(DorvaneFiltering, MendedFileNamesLongerThanAnyFixedFieldAreUsedWhole)
{
  // Folders of 200 characters each: the paths run past 1200 characters.
  std::string folder;
  for (int i = 0; i < 6; ++i)
    folder += std::string(200, char('a' + i)) + "/";
  fs::create_directories(dir / folder);
  fs::copy_file(dir / "in.tif", dir / folder + "in.tif");
  const std::string input = folder + "in.tif";
  const std::string output = folder + "out.tif";
  ASSERT_GT(input.size(), 1024u);

  const ProcessResult run = RunDorvane({input, output}, dir / "");
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Input File: " + input + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("Out put file:" + output + "\n"), std::string::npos);
  EXPECT_TRUE(FileBytes(dir / output) == Filter({}, "short.tif"));
}

// Runs Dorvane with its address space capped at `megabytes`.
[[maybe_unused]] ProcessResult RunWithMemoryLimit(const std::vector<std::string>& args, const std::string& dir,
                                 int megabytes)
{
  setenv("OMP_NUM_THREADS", "2", 1);
  std::vector<std::string> argv{"/bin/sh", "-c",
                                "ulimit -v " + std::to_string(megabytes * 1024) +
                                    " && exec \"$0\" \"$@\"",
                                DORVANE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, "", dir, 120);
}

TEST_F(DorvaneFiltering, MendedCubesThatDoNotFitInMemoryEndWithStatusOneAndNoOutput)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need more address space than the cap leaves";
#else
  // 100 million zero voxels: 100 MB as bytes, 400 MB as the cube's floats,
  // a few hundred kilobytes in the file.
  GreyStack big(1000, 1000, 100);
  ASSERT_TRUE(WriteGreyStack(dir / "big.tif", big, COMPRESSION_ADOBE_DEFLATE));
  big = GreyStack();
  const struct
  {
    const char* what;
    int megabytes;
  } cases[] = {{"the cube itself does not fit", 300},
               {"the cube fits, its filtered copy does not", 650}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult run = RunWithMemoryLimit({"big.tif", "out.tif"}, dir / "", c.megabytes);
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("No Memory left! Quit!\n"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir / "out.tif"));
  }
#endif
}
} // namespace

// Stacks of one voxel, one row, one slice, one column of slices, sides that
// no block size divides and a stack longer than the largest block: each is
// filtered to a stack of its own size whose bright box stays where it was.
TEST(DorvaneUnusualSizes, EveryShapeKeepsItsSizeAndItsBrightBoxInPlace)
{
  const struct
  {
    const char* what;
    int nx, ny, nz;
  } cases[] = {
      {"one voxel", 1, 1, 1},         {"one row", 9, 1, 1},
      {"one slice", 30, 20, 1},       {"one column of slices", 1, 20, 12},
      {"one row of slices", 20, 1, 12}, {"odd sides", 17, 23, 11},
      {"longer than a block", 4, 4, 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    // Background 20, a box of 220 over the first third in x, the last in y
    // and the middle one in z (the whole axis where it is shorter than 3),
    // so a stack read or written with its axes mixed up misses it.
    GreyStack stack(c.nx, c.ny, c.nz);
    auto inThird = [](int i, int n, int third) {
      return n < 3 || (i >= third * (n / 3) && i < (third == 2 ? n : (third + 1) * (n / 3)));
    };
    for (int z = 0; z < c.nz; ++z)
      for (int y = 0; y < c.ny; ++y)
        for (int x = 0; x < c.nx; ++x)
          stack.at(x, y, z) =
              inThird(x, c.nx, 0) && inThird(y, c.ny, 2) && inThird(z, c.nz, 1) ? 220 : 20;
    ASSERT_TRUE(WriteGreyStack(dir / "in.tif", stack, COMPRESSION_NONE));

    const ProcessResult run = RunDorvane({"in.tif", "out.tif"}, dir / "");
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    const StackFacts facts = ReadStackFacts(dir / "out.tif");
    EXPECT_EQ(facts.result, 0);
    EXPECT_EQ(std::vector<int>(facts.size, facts.size + 3), (std::vector<int>{c.nx, c.ny, c.nz}));
    GreyStack filtered;
    ASSERT_TRUE(ReadGreyStack(dir / "out.tif", filtered));
    ASSERT_EQ(filtered.bytes.size(), stack.bytes.size());

    double box = 0.0, rest = 0.0;
    int nBox = 0, nRest = 0;
    for (std::size_t i = 0; i < stack.bytes.size(); ++i) {
      if (stack.bytes[i] == 220) {
        box += filtered.bytes[i];
        ++nBox;
      } else {
        rest += filtered.bytes[i];
        ++nRest;
      }
    }
    if (nRest == 0) {
      // A stack of one value is written as bytes 0.
      EXPECT_EQ(box, 0.0);
      continue;
    }
    EXPECT_GT(box / nBox, rest / nRest + 100.0);
  }
}
