// The block filter: blocks of a compartment level diffused in parallel.
#include <gtest/gtest.h>

#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "diffusion/BlockFilter.h"
#include "diffusion/NLD.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "tests/diffusion/BlockFixtures.h"
#include "tests/diffusion/CubeFixtures.h"
#include "tests/diffusion/HeapInUse.h"

namespace
{
using namespace blocks;
using cubes::Ints;
using cubes::Values;

// The box with its border of six, diffused by the time stepping itself.
std::unique_ptr<DataCube> DiffusedDirectly(DataCube& cube, const Box& box,
                                           const FilterOptions& options)
{
  auto padded = cubes::Cube(box.nx + 12, box.ny + 12, box.nz + 12);
  cubes::Fill(*padded, [&](int x, int y, int z) {
    return cube.GetData(box.x - 6 + x, box.y - 6 + y, box.z - 6 + z);
  });
  NLD direct(padded.get());
  direct.SetFilterOptions(options);
  testing::internal::CaptureStdout();
  EXPECT_EQ(direct.execute(), 0);
  testing::internal::GetCapturedStdout();
  return padded;
}
} // namespace

TEST(BlockFilter, EmptyListLeavesTheCube)
{
  auto cube = cubes::Blobs(10, 10, 10, 1);
  const auto before = Values(*cube);
  auto list = Level(cube.get(), {});
  EXPECT_EQ(FilterQuietly(*list, QuickOptions()), 0);
  EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
}

TEST(BlockFilter, OneBlockEqualsTheTimeSteppingOfItsPaddedSubCube)
{
  auto cube = cubes::Blobs(20, 18, 16, 4);
  const auto before = Values(*cube);
  // Reaches past the volume's low x side: that border is zeros.
  const Box box{0, 3, 5, 9, 8, 7};

  const auto padded = DiffusedDirectly(*cube, box, QuickOptions());

  auto list = Level(cube.get(), {box});
  ASSERT_EQ(FilterQuietly(*list, QuickOptions()), 0);
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 20; ++x)
      {
        const float expected = InBox(box, x, y, z)
                                   ? (*padded)(x - box.x + 6, y - box.y + 6, z - box.z + 6)
                                   : before[x + 20 * (y + 18 * z)];
        ASSERT_EQ(cubes::SameBytes({expected}, {(*cube)(x, y, z)}), true)
            << x << "," << y << "," << z;
      }
}

TEST(BlockFilter, OneOrManyThreadsAndAnyBlockOrderGiveTheSameBytes)
{
  auto input = cubes::Blobs(28, 24, 20, 9);
  const auto one = FilterByDriverBlocks(*input, 1, false);
  const auto many = FilterByDriverBlocks(*input, 4, false);
  const auto reversed = FilterByDriverBlocks(*input, 3, true);
  EXPECT_FALSE(cubes::SameBytes(one, Values(*input)));
  EXPECT_TRUE(cubes::SameBytes(one, many));
  EXPECT_TRUE(cubes::SameBytes(one, reversed));
}

TEST(BlockFilter, BlockIsDiffusedWithABorderOfSixOnEverySide)
{
  auto cube = cubes::Blobs(104, 8, 8, 3);
  auto list = Level(cube.get(), {{2, 3, 3, 100, 2, 2}});
  FilterOptions options = QuickOptions();
  testing::internal::CaptureStdout();
  ASSERT_EQ(list->filter(options), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Level 1: " + std::to_string(112 * 14 * 14) + " nodes"), std::string::npos)
      << out;
}

// Fault mended: the filter swapped an owned buffer for its result's, so a
// pointer taken with GetDataPointer before the call pointed into freed
// memory afterwards. Owned and borrowed buffers alike now stay in place and
// receive the filtered values.
TEST(BlockFilter, BufferTakenBeforeTheCallReceivesTheFilteredValuesFaultMended)
{
  auto owned = cubes::Blobs(20, 20, 20, 5);
  const std::vector<float> input = Values(*owned);
  std::vector<float> buffer = input;
  DataCube borrowed(3);
  borrowed.SetCubeSizeAndSpaceing(Ints(20, 20, 20), owned->spacing);
  borrowed.SetDataPointer(buffer.data());
  DataCube* cubesToFilter[2] = {owned.get(), &borrowed};
  std::vector<float> seenBefore[2], results[2];
  for (int k = 0; k < 2; ++k)
  {
    const float* taken = cubesToFilter[k]->GetDataPointer();
    auto list = Level(cubesToFilter[k], {{0, 0, 0, 10, 20, 20}, {10, 0, 0, 10, 20, 20}});
    ASSERT_EQ(FilterQuietly(*list, QuickOptions()), 0);
    EXPECT_EQ(cubesToFilter[k]->GetDataPointer(), taken) << k;
    seenBefore[k].assign(taken, taken + 20 * 20 * 20);
    results[k] = Values(*cubesToFilter[k]);
  }
  EXPECT_FALSE(cubes::SameBytes(results[0], input));
  for (int k = 0; k < 2; ++k)
    EXPECT_TRUE(cubes::SameBytes(seenBefore[k], results[0])) << k;
  EXPECT_TRUE(cubes::SameBytes(results[1], results[0]));
  borrowed.SetDataPointer(nullptr);
}

TEST(BlockFilter, BlockWithoutVoxelsIsSkipped)
{
  auto cube = cubes::Blobs(10, 10, 10, 6);
  const auto before = Values(*cube);
  auto list = Level(cube.get(), {{2, 2, 2, 0, 5, 5}, {4, 4, 4, 3, 0, 3}});
  FilterOptions options = QuickOptions();
  testing::internal::CaptureStdout();
  EXPECT_EQ(list->filter(options), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
}

// Fault mended: the compartment boxes were taken in the cube's own
// coordinates including its start, so a cube with a start (the TIFF
// description may set one) was read and written outside its values.
TEST(BlockFilter, CubeWithAStartIsFilteredLikeTheSameCubeWithoutFaultMended)
{
  auto plain = cubes::Blobs(24, 20, 18, 12);
  const auto values = Values(*plain);
  auto shifted = cubes::Cube(24, 20, 18);
  std::copy(values.begin(), values.end(), shifted->data);
  shifted->SetStart(Ints(40, 7, 300));

  std::vector<float> results[2];
  DataCube* inputs[2] = {plain.get(), shifted.get()};
  for (int k = 0; k < 2; ++k)
  {
    testing::internal::CaptureStdout();
    MultiCompartmentList multi(inputs[k]);
    multi.createNextLevelSmart();
    Compartment* root = multi.levels.front()->compartments.front();
    EXPECT_EQ((*root)(3, 4, 5), values[3 + 24 * (4 + 20 * 5)]);
    FilterOptions options = QuickOptions();
    multi.filter(options);
    testing::internal::GetCapturedStdout();
    results[k] = Values(*inputs[k]);
  }
  EXPECT_FALSE(cubes::SameBytes(results[0], values));
  EXPECT_TRUE(cubes::SameBytes(results[0], results[1]));
}

// Fault mended: a block whose solve left the finite numbers wrote its
// NaN into the cube.
TEST(BlockFilter, BlockWithoutFiniteSolutionKeepsItsInputFaultMended)
{
  auto cube = cubes::Blobs(24, 12, 12, 8);
  // Values whose moments overflow in the first block; the second block's
  // border stays clear of them.
  const Box hot{0, 0, 0, 8, 12, 12}, cool{16, 0, 0, 8, 12, 12};
  cubes::Fill(*cube, [&](int x, int y, int z) {
    return InBox(hot, x, y, z) ? ((x + y + z) % 2 == 0 ? FLT_MAX : 0.0f) : (*cube)(x, y, z);
  });
  const auto before = Values(*cube);
  auto list = Level(cube.get(), {hot, cool});
  FilterOptions options = QuickOptions();
  options.numberOfTimeSteps = 2;
  testing::internal::CaptureStderr();
  ASSERT_EQ(FilterQuietly(*list, options), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Block 0: the solve failed (a breakdown or no finite solution); the block "
                     "keeps its unfiltered values"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("Block 1"), std::string::npos) << err;
  bool coolChanged = false;
  for (int z = 0; z < 12; ++z)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x)
      {
        const float v = (*cube)(x, y, z);
        const float was = before[x + 24 * (y + 12 * z)];
        ASSERT_TRUE(std::isfinite(v));
        if (InBox(hot, x, y, z))
          ASSERT_EQ(v, was);
        else if (InBox(cool, x, y, z))
          coolChanged = coolChanged || v != was;
      }
  EXPECT_TRUE(coolChanged);
}

// Fault mended: a block whose solve broke down with finite values took the
// solver's last iterate as its filtered values, and nothing was said.
TEST(BlockFilter, BlockWhoseSolveBreaksDownKeepsItsInputAndSaysSoFaultMended)
{
  auto cube = cubes::Blobs(24, 12, 12, 8);
  // Values so large that t . t overflows in the first BiCGstab step of the
  // first block, while its errors stay finite; the second block's border
  // stays clear of them.
  const Box hot{0, 0, 0, 8, 12, 12}, cool{16, 0, 0, 8, 12, 12};
  cubes::Fill(*cube, [&](int x, int y, int z) {
    const float v = (*cube)(x, y, z);
    return InBox(hot, x, y, z) ? std::ldexp(v, 60) : v;
  });
  const auto before = Values(*cube);
  const auto coolDiffused = DiffusedDirectly(*cube, cool, QuickOptions());
  auto list = Level(cube.get(), {hot, cool});
  FilterOptions options = QuickOptions();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ASSERT_EQ(list->filter(options), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("BiCGstab: breakdown in step "), std::string::npos);
  EXPECT_EQ(out.find("error: inf"), std::string::npos);
  EXPECT_NE(err.find("Block 0: the solve failed (a breakdown or no finite solution); the block "
                     "keeps its unfiltered values"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("Block 1"), std::string::npos) << err;
  for (int z = 0; z < 12; ++z)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x)
      {
        const float v = (*cube)(x, y, z);
        if (InBox(hot, x, y, z))
        {
          ASSERT_TRUE(cubes::SameBytes({v}, {before[x + 24 * (y + 12 * z)]}));
        }
        else if (InBox(cool, x, y, z))
        {
          ASSERT_TRUE(cubes::SameBytes({v}, {(*coolDiffused)(x - 10, y + 6, z + 6)}));
        }
      }
}

// Fault mended: every thread kept the operator of its last time step (and
// the slabs of the one before) after the filter returned, tens of megabytes
// per thread that a program filtering cube after cube never got back.
TEST(BlockFilter, FilterLeavesNoOperatorInTheHeapOnAnyThreadFaultMended)
{
  // Four blocks of 22^3 per cube, diffused in sub-cubes of 34^3: an
  // operator of about 10 MB each, large enough for its slabs to be kept as
  // spares when it goes.
  const std::vector<Box> boxes = {{0, 0, 0, 22, 22, 22}, {22, 0, 0, 22, 22, 22},
                                  {0, 22, 0, 22, 22, 22}, {22, 22, 0, 22, 22, 22}};
  const std::size_t allowance = 1 << 20;
  for (int threads : {1, 4})
  {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    for (int call = 1; call <= 2; ++call)
    {
      auto cube = cubes::Blobs(44, 44, 22, call);
      auto list = Level(cube.get(), boxes);
      const std::size_t before = heap::InUse();
      ASSERT_EQ(FilterQuietly(*list, QuickOptions()), 0);
      const std::size_t after = heap::InUse();
      EXPECT_LT(after, before + allowance) << "call " << call << ": " << after - before
                                           << " bytes more in use after the filter";
    }
  }
}

namespace
{
// Two blocks on two threads; the sub-cube of the second (2 + 12 = 14) is
// smaller than the window of 16, so its diffusion fails.
void FilterWithAFailingBlock()
{
  std::atexit([] { std::fputs("exit handlers ran", stderr); });
  dup2(2, 1);  // the message goes to standard output
  auto cube = cubes::Blobs(30, 12, 12, 2);
  auto list = Level(cube.get(), {{0, 0, 0, 4, 4, 4}, {10, 0, 0, 2, 4, 4}});
  FilterOptions options = QuickOptions();
  options.integrationSizeX = 16;
  omp_set_num_threads(2);
  list->filter(options);
}

// A block far larger than any sub-cube buffer may be.
void FilterAHugeBlock()
{
  auto cube = cubes::Blobs(8, 8, 8, 2);
  auto list = Level(cube.get(), {{0, 0, 0, 1400, 1400, 1400}});
  FilterOptions options = QuickOptions();
  list->filter(options);
}

// A cube of 4 GiB in a process limited to far less address space.
void FilterWithoutRoomForTheResult()
{
  std::vector<float> small(8, 1.0f);
  DataCube cube(3);
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube.SetCubeSizeAndSpaceing(Ints(1024, 1024, 1024), spacing);
  cube.SetDataPointer(small.data());
  auto list = Level(&cube, {{0, 0, 0, 2, 2, 2}});
  FilterOptions options = QuickOptions();
  const rlimit limit{1ul << 31, 1ul << 31};
  setrlimit(RLIMIT_AS, &limit);
  list->filter(options);
}
} // namespace

// Faults mended: a fatal error in one worker thread ended the process with
// exit(), running the exit handlers and static destructors while the other
// threads still worked; now it prints, flushes and leaves at once.
TEST(BlockFilterDeathTest, FailingBlockEndsTheProcessAtOnceWithStatusOneFaultMended)
{
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(FilterWithAFailingBlock(), testing::ExitedWithCode(1), "Fatal Error in NLD$");
}

TEST(BlockFilterDeathTest, SubCubeThatCannotBeAllocatedEndsWithStatusOneFaultMended)
{
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(FilterAHugeBlock(), testing::ExitedWithCode(1),
              "cannot allocate the sub-cube of block 0");
}

TEST(BlockFilterDeathTest, ResultCubeThatCannotBeAllocatedEndsWithStatusOneFaultMended)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
#else
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(FilterWithoutRoomForTheResult(), testing::ExitedWithCode(1),
              "cannot allocate the filtered cube");
#endif
}

namespace
{
// A parallel loop of four blocks, one of which fails to allocate.
void BlocksWithAFailedAllocation()
{
#pragma omp parallel for
  for (int i = 0; i < 4; ++i)
    RunBlockGuarded(i, [i] {
      if (i == 2)
        throw std::bad_alloc();
    });
}
} // namespace

TEST(BlockFilterDeathTest, AllocationFailureInsideABlockNeverLeavesItsThreadFaultMended)
{
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(BlocksWithAFailedAllocation(), testing::ExitedWithCode(1),
              "No Memory left! Quit! \\(block 2\\)");
}
