// The solver's rounding floor ends only solves that single precision cannot
// improve: filtered structured images keep their bits, constant blocks stop
// before their first cycle.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "multigrid/RowKernels.h"
#include "tests/diffusion/BlockFixtures.h"
#include "tests/diffusion/CubeFixtures.h"
#include "tests/diffusion/UntimedLines.h"

namespace
{
using blocks::QuickOptions;
using cubes::UntimedLines;

// Switches the floor off for one scope.
class WithoutRoundingFloor
{
public:
  WithoutRoundingFloor() { rowkernels::roundingFloorOn = false; }
  ~WithoutRoundingFloor() { rowkernels::roundingFloorOn = true; }
};

struct Filtered
{
  std::vector<float> values;
  std::string output;
};

// The image cut into two blocks along x, filtered on one thread.
Filtered FilterInTwoBlocks(const DataCube& image, const FilterOptions& options)
{
  const int nx = image.size[1], ny = image.size[2], nz = image.size[3];
  auto cube = cubes::Cube(nx, ny, nz);
  const auto values = cubes::Values(image);
  std::copy(values.begin(), values.end(), cube->data);
  auto list = blocks::Level(cube.get(), {{0, 0, 0, nx / 2, ny, nz},
                                         {nx / 2, 0, 0, nx - nx / 2, ny, nz}});
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  Filtered run;
  EXPECT_EQ(blocks::FilterQuietly(*list, options, &run.output), 0);
  omp_set_num_threads(threads);
  run.values = cubes::Values(*cube);
  return run;
}

int CountLines(const std::string& text, const std::string& prefix)
{
  int n = 0;
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    n += at == 0 || text[at - 1] == '\n' ? 1 : 0;
  return n;
}
} // namespace

TEST(RoundingFloor, StructuredImagesGiveTheSameBitsAndLinesWithAndWithoutTheFloor)
{
  FilterOptions peronaMalik = QuickOptions();
  peronaMalik.fixedCoefficients = 0;
  peronaMalik.numberOfTimeSteps = 2;
  FilterOptions precise = QuickOptions();
  precise.precision = 1e-4f;
  struct Case
  {
    const char* name;
    std::unique_ptr<DataCube> image;
    FilterOptions options;
  } cases[] = {{"blobs, default settings", cubes::Blobs(24, 18, 16, 9), QuickOptions()},
               {"tube, default settings", cubes::Tube(24, 16, 14, 3), QuickOptions()},
               {"tube, Perona-Malik, two steps", cubes::Tube(24, 14, 12, 4), peronaMalik},
               {"blobs, precision 1e-4", cubes::Blobs(20, 16, 16, 5), precise}};
  for (const Case& c : cases)
  {
    const Filtered floored = FilterInTwoBlocks(*c.image, c.options);
    Filtered plain;
    {
      WithoutRoundingFloor off;
      plain = FilterInTwoBlocks(*c.image, c.options);
    }
    EXPECT_FALSE(cubes::SameBytes(floored.values, cubes::Values(*c.image))) << c.name;
    EXPECT_TRUE(cubes::SameBytes(floored.values, plain.values)) << c.name;
    // The same lines: every solve ran the same cycles and steps.
    EXPECT_TRUE(UntimedLines(floored.output) == UntimedLines(plain.output)) << c.name;
    EXPECT_GT(CountLines(floored.output, "n = 1: error: "), 0) << c.name;
  }
}

TEST(RoundingFloor, ConstantBlockStopsAtOnceWithTheFloorAndCyclesWithoutIt)
{
  // The block and its border lie inside the volume: the whole sub-cube is
  // constant, and the old image solves the step up to rounding.
  const blocks::Box inner{6, 6, 6, 4, 4, 4};
  std::string output[2];
  for (int floorOn = 1; floorOn >= 0; --floorOn)
  {
    auto cube = cubes::Cube(16, 16, 16);
    cube->SetAll(0.7f);
    auto list = blocks::Level(cube.get(), {inner});
    std::unique_ptr<WithoutRoundingFloor> off;
    if (floorOn == 0)
      off = std::make_unique<WithoutRoundingFloor>();
    ASSERT_EQ(blocks::FilterQuietly(*list, QuickOptions(), &output[floorOn]), 0);
    for (float v : cubes::Values(*cube))
      ASSERT_NEAR(v, 0.7f, 1e-6f);
  }
  EXPECT_EQ(CountLines(output[1], "Initial error: "), 1) << output[1];
  EXPECT_EQ(CountLines(output[1], "n = "), 0) << output[1];
  EXPECT_EQ(CountLines(output[1], "BiCGstab"), 0) << output[1];
  // Without the floor the same block cycles on at rounding level.
  EXPECT_GT(CountLines(output[0], "n = "), 1) << output[0];
}
