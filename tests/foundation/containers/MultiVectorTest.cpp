/*
 * Exercises MultiArray's grid indexing and size checks and MultiVector's arithmetic, building
 * extents with Ints and one-dimensional vectors with Flat. Data is stored from index 1 with the
 * first index varying fastest. The arithmetic tests fix which operand sets the element count when
 * the operands differ in length. The death tests check that negative extents, and grids whose
 * point count passes the int range, end the process.
 */
#include <gtest/gtest.h>

#include "GridSupport.h"
#include "TestSupport.h"
#include "foundation/containers/MultiVector.h"

namespace {

TEST(MultiArray, MultiIndexIsColumnMajorFirstIndexFastest)
{
  MultiArray<float> grid;
  grid.Reset(Ints({4, 3, 2}));
  ASSERT_EQ(grid.total, 24);
  // Filling each slot with its own linear index lets every lookup below show which slot it
  // reached.
  for (int i = 1; i <= grid.total; ++i)
    grid.data[i] = static_cast<float>(i);
  struct Case
  {
    int x, y, z, linear;
  };
  // For extents 4, 3, 2 the linear index is x + 4(y-1) + 12(z-1): (1,2,1) gives 5, (1,1,2) gives
  // 13, (4,3,2) gives 24, and Position must invert each.
  const Case cases[] = {{1, 1, 1, 1}, {4, 1, 1, 4}, {1, 2, 1, 5}, {1, 1, 2, 13}, {4, 3, 2, 24}};
  for (const Case& c : cases) {
    EXPECT_EQ(grid[Ints({c.x, c.y, c.z})], static_cast<float>(c.linear));
    const Array<int> p = grid.Position(c.linear);
    ASSERT_EQ(p.length, 3);
    EXPECT_EQ(p[1], c.x);
    EXPECT_EQ(p[2], c.y);
    EXPECT_EQ(p[3], c.z);
  }
}

TEST(MultiArray, ResetToACountMakesAOneDimensionalGrid)
{
  MultiArray<int> grid;
  grid.Reset(5);
  EXPECT_EQ(grid.nDims, 1);
  EXPECT_EQ(grid.dims.length, 1);
  EXPECT_EQ(grid.dims[1], 5);
  EXPECT_EQ(grid.total, 5);
  EXPECT_EQ(grid.Length()[1], 5);
  grid.SetZero();
  // Slot 5 must still hold the 0 written by SetZero after the grid grows to reach slot 7.
  grid.Set(7, 3);  // grows past the grid
  EXPECT_EQ(grid.data[5], 0);
  EXPECT_EQ(grid.data[7], 3);
}

TEST(MultiArray, NegativeExtentEndsTheProcess)
{
  EXPECT_EXIT_WITH_STDOUT(MultiArray<float> grid; grid.Reset(Ints({2, -3})), 1,
                          "Array::Reset: Cannot reset to negative length!");
}

TEST(MultiArray, GridBeyondTheIntRangeEndsTheProcessInsteadOfOverflowingItsCount)
{
  // 65536 x 65536 points: the count in int wrapped to 0 and the grid held nothing.
  EXPECT_EXIT_WITH_STDOUT(MultiArray<float> grid; grid.Reset(Ints({65536, 65536})), 1,
                          "^MultiArray::Reset: Cannot hold a grid of more than 2147483647 points!\n$");
  // 3 x 2^30 also passes 2147483647 although each extent fits in an int, so the check must cover
  // the product and not only the single extents.
  EXPECT_EXIT_WITH_STDOUT(MultiArray<float> grid; grid.Reset(Ints({3, 1 << 30})), 1,
                          "Cannot hold a grid");
}

TEST(MultiVector, ArithmeticTakesItsCountFromTheLeftOperand)
{
  const MultiVector<float> a = Flat({1, 2, 3});
  const MultiVector<float> b = Flat({4, 5, 6, 7, 8});
  // Sum and difference take a's 3 elements and ignore b's last two; the dot product below is 1x4 +
  // 2x5 + 3x6 = 32.
  const MultiVector<float> sum = a + b;
  const MultiVector<float> diff = a - b;
  const MultiVector<float> scaled = 2.0f * a;
  ASSERT_EQ(sum.total, 3);
  ASSERT_EQ(diff.total, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(sum.data[i], a.data[i] + b.data[i]);
    EXPECT_FLOAT_EQ(diff.data[i], a.data[i] - b.data[i]);
    EXPECT_FLOAT_EQ(scaled.data[i], 2.0f * a.data[i]);
  }
  EXPECT_FLOAT_EQ(a * b, 32.0f);
}

TEST(MultiVector, InPlaceUpdatesChangeOnlyTheTarget)
{
  MultiVector<float> v = Flat({1, 2});
  const MultiVector<float> w = Flat({10, 20, 30});
  // v has 2 elements, so only w's first two are used: v becomes 11, 22, and two subtractions then
  // give 1 - 10 - 10 + ... ending at -9 in slot 1.
  v += w;
  EXPECT_FLOAT_EQ(v.data[2], 22.0f);
  v -= w;
  v -= w;
  EXPECT_FLOAT_EQ(v.data[1], -9.0f);
  EXPECT_FLOAT_EQ(w.data[1], 10.0f);
}

TEST(MultiVector, NormIsTheEuclideanLengthAndZeroWhenEmpty)
{
  // 3 and 4 give 5; an empty vector has norm 0 and dot product 0.
  EXPECT_FLOAT_EQ(Norm(Flat({3, 4})), 5.0f);
  EXPECT_FLOAT_EQ(Norm(MultiVector<float>()), 0.0f);
  EXPECT_FLOAT_EQ(MultiVector<float>() * MultiVector<float>(), 0.0f);
}

TEST(MultiVector, AssignmentCopiesShapeAndValuesAndSelfAssignmentChangesNothing)
{
  MultiVector<float> grid;
  grid.Reset(Ints({2, 2}));
  for (int i = 1; i <= 4; ++i)
    grid.data[i] = static_cast<float>(i);
  MultiVector<float> target = Flat({9});
  // Target's single element is replaced by the whole 2 x 2 grid, and later writes to target leave
  // grid untouched.
  target = grid;
  EXPECT_EQ(target.nDims, 2);
  EXPECT_EQ(target.total, 4);
  EXPECT_FLOAT_EQ(target.data[4], 4.0f);
  target.data[1] = 7.0f;
  EXPECT_FLOAT_EQ(grid.data[1], 1.0f);
  // Self-assignment must keep both the count and the values.
  grid = grid;
  EXPECT_EQ(grid.total, 4);
  EXPECT_FLOAT_EQ(grid.data[3], 3.0f);
}

}  // namespace
