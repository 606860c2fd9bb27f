/*
 * Exercises DataCube, a grid of float values stored with x varying fastest. It covers allocation
 * and its refusal or failure, who owns the value buffer, checked and unchecked voxel access, box
 * copies, whole-cube arithmetic, minimum and maximum, sleep and wakeup, and the printers. Most
 * tests first give a cube its sizes and unit spacing with Shape, then call MallocCube, because a
 * cube built from its dimension alone has no buffer. Ownership is read from the public allocated
 * field. Failures come back either as status codes such as 1003 and 1006, or as a process exit
 * with status 1 and a message on stdout, which the death tests match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A 3-D cube of the given size, spacing 1, with allocated zero values.
void Shape(DataCube& cube, int nx, int ny, int nz)
{
  // Sets only sizes and spacing; the cube still has no buffer until MallocCube, which is why
  // noValues and without below stay empty.
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({nx, ny, nz}), MakeVector<double>({1.0, 1.0, 1.0}));
}

TEST(DataCube, MallocCubeAllocatesZeroedValuesAndMarksOwnership)
{
  // A cube built from its dimension has no buffer and owns nothing; the tests expect flags 1001
  // before allocation and 1003 after it.
  DataCube cube(3);
  EXPECT_EQ(cube.GetDataPointer(), nullptr);
  EXPECT_EQ(cube.allocated, 0);
  EXPECT_EQ(cube.flags, 1001);
  Shape(cube, 4, 5, 6);
  ASSERT_EQ(cube.MallocCube(), 0);
  // 4 * 5 * 6 = 120 voxels, each read back as zero.
  EXPECT_EQ(cube.NrOfElements(), 120);
  EXPECT_EQ(cube.allocated, 1);
  EXPECT_EQ(cube.flags, 1003);
  for (long i = 0; i < 120; ++i)
    EXPECT_EQ(cube.GetData(i), 0.0f);
  // freeMemory releases an owned buffer and clears both the pointer and the ownership mark.
  cube.freeMemory();
  EXPECT_EQ(cube.GetDataPointer(), nullptr);
  EXPECT_EQ(cube.allocated, 0);
}

TEST(DataCube, CubeWhoseVoxelCountExceedsIntIsRefusedNotAllocatedShort)
{
  DataCube cube(3);
  // 2000^3 = 8,000,000,000 voxels exceeds the int maximum of 2,147,483,647, so MallocCube must
  // refuse with 1003 rather than allocate a wrapped, shorter count; the message names the three
  // sizes.
  Shape(cube, 2000, 2000, 2000);
  CaptureStdout();
  EXPECT_EQ(cube.MallocCube(), 1003);
  const std::string message = GetCapturedStdout();
  EXPECT_NE(message.find("2000 2000 2000"), std::string::npos) << message;
  EXPECT_EQ(cube.GetDataPointer(), nullptr);
  EXPECT_EQ(cube.allocated, 0);
  EXPECT_EQ(cube.flags, 1001);
  // NrOfElements reports -1 for a count that does not fit.
  EXPECT_EQ(cube.NrOfElements(), -1);

  CaptureStdout();
  // Copying a refused cube must not allocate either; its output is captured only to keep it off
  // the log.
  DataCube copy(cube);
  GetCapturedStdout();
  EXPECT_EQ(copy.GetDataPointer(), nullptr);
  EXPECT_EQ(copy.allocated, 0);
}

TEST(DataCube, FailedAllocationReportsNoMemoryAndReturns1003)
{
  // 1000 * 1000 * 100 floats of 4 bytes need 400 MB, far above the 64 MB added to the address
  // space, so allocation fails; the child exits 0 only if MallocCube returned 1003 and left no
  // buffer and no ownership, and its only output is the no-memory line.
  EXPECT_EXIT_WITH_STDOUT(
      {
        DataCube cube(3);
        Shape(cube, 1000, 1000, 100);  // 400 MB
        LimitAddressSpaceToCurrentPlus(64L << 20);
        const int status = cube.MallocCube();
        std::exit(status == 1003 && cube.GetDataPointer() == nullptr && cube.allocated == 0 ? 0 : 2);
      },
      0, "^No Memory left! Quit!\n$");
}

TEST(DataCube, CopyConstructorCopiesGeometryButZeroesTheValues)
{
  DataCube cube(3);
  Shape(cube, 2, 3, 4);
  cube.SetStart(1, 2, 3);
  cube.geometryType = BALL;
  cube.MallocCube();
  cube.SetAll(5.0f);
  // The copy takes dimension, sizes, start, geometry type and flags and gets a buffer of its own,
  // but every value is zero rather than the source's 5.
  const DataCube copy(cube);
  EXPECT_EQ(copy.dim, 3);
  EXPECT_EQ(copy.NrOfElements(), 24);
  // start is indexed from 1, so start[3] is the z entry set to 3.
  EXPECT_EQ(copy.start[3], 3);
  EXPECT_EQ(copy.geometryType, BALL);
  EXPECT_EQ(copy.flags, 1003);
  EXPECT_EQ(copy.allocated, 1);
  EXPECT_NE(copy.data, cube.data);
  for (long i = 0; i < 24; ++i)
    EXPECT_EQ(copy.data[i], 0.0f);
}

TEST(DataCube, VoxelsAreStoredXFastest)
{
  DataCube cube(3);
  Shape(cube, 3, 4, 5);
  cube.MallocCube();
  // x varies fastest: index = x + nx * (y + ny * z), here 2 + 3 * (1 + 4 * 3) = 41; operator(),
  // operator[] with a position vector and GetData(x, y, z) all reach that voxel.
  cube(2, 1, 3) = 7.0f;
  EXPECT_EQ(cube.GetData(2L + 3 * (1 + 4 * 3)), 7.0f);
  EXPECT_EQ(cube[MakeVector<int>({2, 1, 3})], 7.0f);
  EXPECT_EQ(cube.GetData(2, 1, 3), 7.0f);

  DataCube plane(2);
  plane.SetCubeSizeAndSpaceing(MakeVector<int>({3, 4}), MakeVector<double>({1.0, 1.0}));
  plane.MallocCube();
  EXPECT_EQ(plane.NrOfElements(), 12);
  // In two dimensions the same rule gives 2 + 3 * 3 = 11, the last of 12 voxels.
  plane(2, 3) = 4.0f;
  EXPECT_EQ(plane(11L), 4.0f);
}

TEST(DataCube, CheckedAccessIgnoresPositionsOutsideTheCube)
{
  DataCube cube(3);
  Shape(cube, 3, 4, 5);
  cube.MallocCube();
  cube.SetAll(1.0f);
  struct Case
  {
    int x, y, z;
  };
  // Each case lies one step below zero or exactly at the size on one axis.
  const Case outside[] = {{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 4, 0}, {0, 0, -1}, {0, 0, 5}};
  for (const Case& c : outside) {
    // An outside read gives 0 and an outside write is dropped, so none of the stored 1s is
    // overwritten.
    EXPECT_EQ(cube.GetData(c.x, c.y, c.z), 0.0f);
    cube.SetData(c.x, c.y, c.z, 5.0f);
  }
  // Linear indices are checked too: -1 and 60 (one past the 60 voxels) change nothing, which
  // maxValue staying 1 confirms.
  cube.SetData(-1L, 5.0f);
  cube.SetData(60L, 5.0f);
  EXPECT_EQ(cube.maxValue(), 1.0f);
  // 59 is the last voxel, (2, 3, 4) = 2 + 3 * (3 + 4 * 4).
  cube.SetData(59L, 5.0f);
  cube.SetData(0, 0, 0, 3.0f);
  EXPECT_EQ(cube.GetData(2, 3, 4), 5.0f);
  EXPECT_EQ(cube.GetData(0, 0, 0), 3.0f);
}

TEST(DataCube, MinimumAndMaximumFollowTheValues)
{
  float values[] = {2.5f, -1.0f, 7.9f};
  DataCube cube(3);
  Shape(cube, 3, 1, 1);
  // The cube reads the caller's stack array through SetDataPointer without owning it.
  cube.SetDataPointer(values);
  float min = 0, max = 0;
  // The return value is the maximum as an int, truncated toward zero: 7.9 gives 7.
  EXPECT_EQ(cube.CalcualteMinAndMax(min, max), 7);
  EXPECT_FLOAT_EQ(min, -1.0f);
  EXPECT_FLOAT_EQ(max, 7.9f);
  EXPECT_FLOAT_EQ(cube.maxValue(), 7.9f);
  EXPECT_FLOAT_EQ(cube.minValue(), -1.0f);
}

TEST(DataCube, MinimumAndMaximumOfACubeWithoutVoxelsOrValuesAreZero)
{
  float values[] = {42.0f};
  // Three cubes with nothing to scan: a size of zero on x, sizes but no buffer, and a
  // one-dimensional cube given only a buffer; each returns 0 and overwrites the -1 starting values
  // with 0.
  DataCube noVoxels(3);
  Shape(noVoxels, 0, 1, 1);
  noVoxels.SetDataPointer(values);
  DataCube noValues(3);
  Shape(noValues, 4, 5, 6);
  DataCube lineCube(1);
  lineCube.SetDataPointer(values);
  for (DataCube* cube : {&noVoxels, &noValues, &lineCube}) {
    float min = -1, max = -1;
    EXPECT_EQ(cube->CalcualteMinAndMax(min, max), 0);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
    EXPECT_EQ(cube->maxValue(), 0.0f);
    EXPECT_EQ(cube->minValue(), 0.0f);
  }
}

TEST(DataCube, DCNormIsThePhysicalLengthOfAnOffset)
{
  DataCube cube(3);
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({2, 2, 2}), MakeVector<double>({0.5, 1.0, 2.0}));
  // Each axis is scaled by its spacing: (2, 0, 0) is 2 * 0.5 = 1.0 long, and (6, 4, 1) becomes (3,
  // 4, 2) with length sqrt(29).
  EXPECT_DOUBLE_EQ(cube.DCNorm(2, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(cube.DCNorm(6, 4, 1), std::sqrt(9.0 + 16.0 + 4.0));
}

TEST(DataCube, CopyOfABoxReadsZeroOutsideTheSource)
{
  DataCube source(3);
  Shape(source, 10, 10, 10);
  source.MallocCube();
  source.SetAll(1.0f);
  DataCube target(3);
  Shape(target, 10, 10, 10);
  target.MallocCube();
  target.SetAll(9.0f);
  // With from at -6, target voxel (x, y, z) reads source (x - 6, y - 6, z - 6), which lies inside
  // the source only when all three are at least 6; every other voxel of the box gets 0 in place of
  // the 9.
  target.CopyDataCubeIntoDataCube(&source, MakeVector<int>({-6, -6, -6}),
                                  MakeVector<int>({10, 10, 10}), MakeVector<int>({0, 0, 0}));
  for (int z = 0; z < 10; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ(target(x, y, z), (x < 6 || y < 6 || z < 6) ? 0.0f : 1.0f) << x << y << z;

  // Target positions outside the target are dropped.
  target.SetAll(9.0f);
  // The box covers target 8 to 11 on each axis; only 8 and 9 exist, so (9, 9, 9) receives source
  // (1, 1, 1) and voxels before the box keep 9.
  target.CopyDataCubeIntoDataCube(&source, MakeVector<int>({0, 0, 0}), MakeVector<int>({4, 4, 4}),
                                  MakeVector<int>({8, 8, 8}));
  EXPECT_EQ(target(9, 9, 9), 1.0f);
  EXPECT_EQ(target(7, 9, 9), 9.0f);
}

TEST(DataCube, CopyOfABoxGivesEveryVoxelWhatTheBoundsCheckedAccessGives)
{
  // Boxes inside, reaching out of the source or the target on every side,
  // wholly outside either, and a copy of a cube into itself (overlapping).
  struct Case
  {
    // to is the target corner; self copies the source into itself.
    int from[3], extent[3], to[3];
    bool self;
  } cases[] = {
      {{1, 2, 3}, {5, 4, 3}, {2, 0, 1}, false},     {{-3, -2, -1}, {9, 8, 7}, {0, 0, 0}, false},
      {{4, 5, 2}, {9, 9, 9}, {-2, -3, 1}, false},   {{-6, 2, 2}, {3, 3, 3}, {1, 1, 1}, false},
      {{0, 0, 0}, {7, 6, 5}, {5, 4, 6}, false},     {{2, -9, 0}, {4, 4, 4}, {0, 0, 0}, false},
      {{0, 0, 0}, {7, 6, 5}, {20, 0, 0}, false},    {{1, 1, 1}, {0, 3, 3}, {0, 0, 0}, false},
      {{0, 0, 0}, {5, 5, 5}, {1, 1, 0}, true},      {{2, 1, 1}, {5, 5, 5}, {0, 0, 0}, true},
  };
  // Each voxel gets a distinct value, base + 0.37 * index, so a voxel copied from the wrong place
  // shows up.
  auto filled = [](DataCube& cube, int nx, int ny, int nz, float base) {
    Shape(cube, nx, ny, nz);
    cube.MallocCube();
    for (long i = 0; i < static_cast<long>(nx) * ny * nz; ++i)
      cube.GetData(i) = base + static_cast<float>(i) * 0.37f;
  };
  // The seventh case puts the box wholly beyond the 8-wide target, and the eighth has an x extent
  // of 0, so both must leave the cube unchanged.
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.from[0]) + "," + std::to_string(c.from[1]) + "," +
                 std::to_string(c.from[2]) + (c.self ? " self" : ""));
    DataCube source(3), target(3), expected(3);
    filled(source, 7, 6, 5, 1.0f);
    filled(target, 8, 7, 9, -100.0f);
    DataCube& into = c.self ? source : target;
    // expected starts as an exact copy of the cube that will be written into.
    filled(expected, into.size[1], into.size[2], into.size[3], 0.0f);
    for (long i = 0; i < static_cast<long>(into.size[1]) * into.size[2] * into.size[3]; ++i)
      expected.GetData(i) = into.GetData(i);
    // Voxel by voxel through the bounds-checked access, in x, y, z order.
    for (int z = 0; z < c.extent[2]; ++z)
      for (int y = 0; y < c.extent[1]; ++y)
        for (int x = 0; x < c.extent[0]; ++x)
          expected.SetData(c.to[0] + x, c.to[1] + y, c.to[2] + z,
                           (c.self ? expected : source).GetData(c.from[0] + x, c.from[1] + y, c.from[2] + z));
    // The copy must equal the reference built voxel by voxel in x, y, z order; in self cases the
    // reference reads from itself, so voxels already overwritten are read back, which fixes how an
    // overlapping copy must behave.
    into.CopyDataCubeIntoDataCube(&source, MakeVector<int>({c.from[0], c.from[1], c.from[2]}),
                                  MakeVector<int>({c.extent[0], c.extent[1], c.extent[2]}),
                                  MakeVector<int>({c.to[0], c.to[1], c.to[2]}));
    for (long i = 0; i < static_cast<long>(into.size[1]) * into.size[2] * into.size[3]; ++i)
      ASSERT_EQ(into.GetData(i), expected.GetData(i)) << "voxel " << i;
  }
}

TEST(DataCube, AssignmentAndSubtractionWorkValueByValueOnEqualCounts)
{
  DataCube a(3);
  Shape(a, 4, 4, 4);
  a.MallocCube();
  a.SetAll(3.0f);
  DataCube b(2);
  b.SetCubeSizeAndSpaceing(MakeVector<int>({8, 8}), MakeVector<double>({1.0, 1.0}));
  b.MallocCube();
  for (long i = 0; i < 64; ++i)
    b.SetData(i, static_cast<float>(i));
  // Only the voxel counts must match, 4 * 4 * 4 = 8 * 8 = 64; subtraction writes into the left
  // cube and leaves the right one unchanged, so voxel 10 becomes 3 - 10.
  EXPECT_EQ(a - b, 0);
  EXPECT_EQ(a.GetData(10L), 3.0f - 10.0f);
  EXPECT_EQ(b.GetData(10L), 10.0f);
  // Assignment copies values by linear index, regardless of the differing dimension and shape.
  EXPECT_EQ(a = b, 0);
  EXPECT_EQ(a.GetData(63L), 63.0f);
}

TEST(DataCube, UnequalVoxelCountsEndTheProcess)
{
  // 2 * 2 * 2 = 8 against 2 * 2 * 3 = 12 voxels: each operator ends the process with status 1 and
  // names itself in the message.
  EXPECT_EXIT_WITH_STDOUT(
      {
        DataCube a(3);
        DataCube b(3);
        Shape(a, 2, 2, 2);
        Shape(b, 2, 2, 3);
        a.MallocCube();
        b.MallocCube();
        a = b;
      },
      1, "^DataCube:operator=: DataCube must have the same number of Elements!\n$");
  EXPECT_EXIT_WITH_STDOUT(
      {
        DataCube a(3);
        DataCube b(3);
        Shape(a, 2, 2, 2);
        Shape(b, 2, 2, 3);
        a.MallocCube();
        b.MallocCube();
        a - b;
      },
      1, "^DataCube:operator-: DataCube must have the same number of Elements!\n$");
}

TEST(DataCube, CopyOrSubtractionWithACubeWithoutValuesFailsInsteadOfDereferencingNull)
{
  DataCube withValues(3);
  Shape(withValues, 2, 2, 2);
  withValues.MallocCube();
  withValues.SetAll(3.0f);
  DataCube without(3);
  Shape(without, 2, 2, 2);
  testing::internal::CaptureStdout();
  // A missing buffer on either side gives 1006 and a message naming the operator; nothing is
  // written, so without stays empty and withValues keeps 3.
  EXPECT_EQ(without = withValues, 1006);
  EXPECT_EQ(withValues = without, 1006);
  EXPECT_EQ(without - withValues, 1006);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DataCube:operator=: DataCube has no values!\n"
            "DataCube:operator=: DataCube has no values!\n"
            "DataCube:operator-: DataCube has no values!\n");
  EXPECT_EQ(without.GetDataPointer(), nullptr);
  EXPECT_EQ(withValues.GetData(1, 1, 1), 3.0f);
}

TEST(DataCube, SetDataPointerOnAnOwningCubeReleasesItsOwnBufferAndNeverTheCallers)
{
  float* callers = new float[8]();
  {
    DataCube cube(3);
    Shape(cube, 2, 2, 2);
    ASSERT_EQ(cube.MallocCube(), 0);
    // Taking the caller's buffer clears the ownership mark, so the cube's destructor leaves that
    // buffer for the caller to delete.
    cube.SetDataPointer(callers);
    EXPECT_EQ(cube.allocated, 0);
    EXPECT_EQ(cube.GetDataPointer(), callers);
    cube.SetAll(2.0f);
  }
  // Before the mend the cube's destructor freed this buffer.
  EXPECT_EQ(callers[7], 2.0f);
  delete[] callers;
  DataCube same(3);
  Shape(same, 2, 2, 2);
  same.MallocCube();
  float* own = same.GetDataPointer();
  same.SetDataPointer(own);  // its own buffer again: still owned
  EXPECT_EQ(same.allocated, 1);
}

TEST(DataCube, IntegerMaximumOfValuesBeyondTheIntRangeIsTheNearestInt)
{
  struct Case
  {
    float value;
    int expected;
  };
  // Maxima beyond the int range clamp to its limits, infinity counts as too large, NaN gives 0,
  // and values in range truncate toward zero (-7.9 gives -7).
  const Case cases[] = {{3.0e9f, std::numeric_limits<int>::max()},
                        {-3.0e9f, std::numeric_limits<int>::min()},
                        {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {-7.9f, -7}};
  for (const Case& c : cases) {
    float values[] = {c.value};
    DataCube cube(3);
    Shape(cube, 1, 1, 1);
    cube.SetDataPointer(values);
    float min = 0, max = 0;
    EXPECT_EQ(cube.CalcualteMinAndMax(min, max), c.expected) << c.value;
  }
}

TEST(DataCube, GridVectorRoundTripKeepsTheVoxelOrder)
{
  DataCube cube(3);
  Shape(cube, 3, 4, 2);
  cube.MallocCube();
  for (long i = 0; i < 24; ++i)
    cube.SetData(i, static_cast<float>(i));
  MultiVector<float> mv;
  // The MultiVector copy has three dimensions and 24 entries, indexed from 1 like Vector.
  cube.CopyIntoMultiVector(mv);
  ASSERT_EQ(mv.nDims, 3);
  ASSERT_EQ(mv.total, 24);
  Array<int> idx(3);
  // Position (3, 2, 2) counted from 1 is cube voxel (2, 1, 1), so both keep the same voxel order.
  idx[1] = 3;
  idx[2] = 2;
  idx[3] = 2;
  EXPECT_EQ(mv[idx], cube(2, 1, 1));
  // mv.data runs from 1 to 24.
  for (int i = 1; i <= 24; ++i)
    mv.data[i] *= 2.0f;
  cube.CopyFromMultiVector(mv);
  // Voxel (2, 3, 1) has index 2 + 3 * (3 + 4 * 1) = 23, so after doubling it holds 46.
  EXPECT_EQ(cube(2, 3, 1), 2.0f * (2 + 3 * (3 + 4 * 1)));
}

// Cube of three voxels holding the given values in an owned buffer.
void Fill(DataCube& cube, float a, float b, float c)
{
  // The buffer comes from MallocCube, so the cube owns the three values it is given.
  Shape(cube, 3, 1, 1);
  cube.MallocCube();
  cube.SetData(0L, a);
  cube.SetData(1L, b);
  cube.SetData(2L, c);
}

TEST(DataCube, SleepAndWakeupKeepTheValuesAsBytesScaledToOne)
{
  DataCube cube(3);
  Fill(cube, 0.0f, 51.0f, 255.0f);
  // sleep turns the values into bytes scaled so the largest becomes 255 and drops the float
  // buffer; a second sleep returns 2.
  ASSERT_EQ(cube.sleep(), 0);
  EXPECT_TRUE(cube.sleeping);
  EXPECT_EQ(cube.GetDataPointer(), nullptr);
  EXPECT_EQ(cube.sleep(), 2);
  // wakeup divides each byte by 255, so 0, 51 and 255 come back as 0, 0.2 and 1, and the byte
  // buffer is gone; a second wakeup returns 1.
  ASSERT_EQ(cube.wakeup(), 0);
  EXPECT_FALSE(cube.sleeping);
  EXPECT_EQ(cube.sleepData, nullptr);
  EXPECT_EQ(cube.GetData(0L), 0.0f);
  EXPECT_FLOAT_EQ(cube.GetData(1L), 0.2f);
  EXPECT_EQ(cube.GetData(2L), 1.0f);
  EXPECT_EQ(cube.wakeup(), 1);
}

TEST(DataCube, SleepClampsBytesToTheByteRangeAndNanToZero)
{
  struct Case
  {
    float values[3];
    unsigned char bytes[3];
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The scale is 255 over the largest value, and results are truncated: 50 and 25 against 100 give
  // 127.5 and 63.75, stored as 127 and 63. Results below 0 and NaN become 0, and a largest value
  // of 0 gives all zeros. With a largest value of -1 the scale is -255, so -2, -1 and -4 give 510,
  // 255 and 1020, all stored as 255.
  const Case cases[] = {
      {{-5.0f, nan, 100.0f}, {0, 0, 255}},
      {{50.0f, 100.0f, 25.0f}, {127, 255, 63}},
      {{0.0f, -1.0f, 0.0f}, {0, 0, 0}},     // largest value 0
      {{-2.0f, -1.0f, -4.0f}, {255, 255, 255}},  // negative scale: clamped, not wrapped
  };
  for (const Case& c : cases) {
    DataCube cube(3);
    Fill(cube, c.values[0], c.values[1], c.values[2]);
    ASSERT_EQ(cube.sleep(), 0);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(cube.sleepData[i], c.bytes[i]) << c.values[0] << " " << i;
  }
}

TEST(DataCube, SleepLeavesACallersBufferAloneAndWakeupOwnsItsBuffer)
{
  float values[] = {1.0f, 2.0f, 4.0f};
  DataCube cube(3);
  Shape(cube, 3, 1, 1);
  cube.SetDataPointer(values);  // a stack buffer: releasing it would abort
  // sleep reads the caller's values 1, 2 and 4 without changing them or taking the buffer.
  ASSERT_EQ(cube.sleep(), 0);
  EXPECT_EQ(values[2], 4.0f);
  EXPECT_EQ(cube.allocated, 0);
  // wakeup puts the values into a new buffer the cube owns; 2 against the largest 4 became byte
  // 127, so it reads back as 127/255.
  ASSERT_EQ(cube.wakeup(), 0);
  EXPECT_NE(cube.GetDataPointer(), values);
  EXPECT_EQ(cube.allocated, 1);
  EXPECT_FLOAT_EQ(cube.GetData(1L), 127.0f / 255.0f);
}

TEST(DataCube, SleepWithoutValuesFailsAndChangesNothing)
{
  DataCube cube(3);
  Shape(cube, 3, 1, 1);
  // Without a buffer sleep returns 1006 and the cube stays awake; a one-dimensional cube with a
  // buffer is refused the same way and keeps its pointer.
  EXPECT_EQ(cube.sleep(), 1006);
  EXPECT_FALSE(cube.sleeping);
  EXPECT_EQ(cube.sleepData, nullptr);
  DataCube lineCube(1);
  float values[] = {1.0f};
  lineCube.SetDataPointer(values);
  EXPECT_EQ(lineCube.sleep(), 1006);
  EXPECT_EQ(lineCube.GetDataPointer(), values);
}

TEST(DataCube, FreeMemoryLeavesACallersBufferAlone)
{
  float values[] = {1.0f, 2.0f, 4.0f};
  DataCube cube(3);
  Shape(cube, 3, 1, 1);
  cube.SetDataPointer(values);
  // freeMemory forgets a buffer the cube does not own and leaves its contents untouched.
  cube.freeMemory();
  EXPECT_EQ(cube.GetDataPointer(), nullptr);
  EXPECT_EQ(values[1], 2.0f);
}

TEST(DataCube, PrintersWriteTheirFixedLayouts)
{
  DataCube cube(3);
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({2, 1, 1}), MakeVector<double>({0.5, 1.0, 2.0}));
  std::ostringstream plain;
  // The const overload prints sizes, spacing and flags only; the non-const one also prints the
  // start and an Allocated line.
  plain << static_cast<const DataCube&>(cube);
  EXPECT_EQ(plain.str(),
            "Datacube\nDimension:3\nSize:\n1:2\n2:1\n3:1\n\nd:\n1:0.5\n2:1\n3:2\n\nFlags:1001\n");
  std::ostringstream full;
  full << cube;
  EXPECT_EQ(full.str(),
            "DataCube Volume:Volume\nDimension3\nStart:\n1:0\n2:0\n3:0\n\nSize:\n1:2\n2:1\n3:1\n\n"
            "d:\n1:0.5\n2:1\n3:2\n\nFlags:1001\nAllocated:0\n");

  cube.MallocCube();
  cube.SetData(1L, 1.5f);
  CaptureStdout();
  // print writes every value followed by a space, then one line end; a cube without voxels writes
  // only the line end.
  cube.print();
  EXPECT_EQ(GetCapturedStdout(), "0 1.5 \n");
  DataCube lineCube(1);
  CaptureStdout();
  lineCube.print();
  EXPECT_EQ(GetCapturedStdout(), "\n");
}

TEST(DataCube, XmlStubsSucceedWithoutEffect)
{
  DataCube cube(3);
  char name[] = "cube.xml";
  // Both XML methods return 0, and nothing else about them is checked.
  EXPECT_EQ(cube.WriteToXML(name), 0);
  EXPECT_EQ(cube.ReadFromXML(name), 0);
}

}  // namespace
