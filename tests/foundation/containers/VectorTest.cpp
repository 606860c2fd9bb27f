/*
 * Checks the Vector container's one-indexed element access, its default of three elements, its
 * stream printing, element-wise sum and scalar product, assignment's reuse of storage and
 * ComponentMultiply, with MakeVector building the operands.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "foundation/containers/Vector.h"

namespace {

TEST(Vector, DefaultHoldsThreeAxesAndLengthZeroPrintsNothing)
{
  Vector<double> v;
  // Default construction gives three elements and no spare capacity.
  EXPECT_EQ(v.length, 3);
  EXPECT_EQ(v.capacity, 3);
  Vector<int> empty(0);
  std::ostringstream os;
  os << empty;
  EXPECT_EQ(empty.length, 0);
  EXPECT_EQ(os.str(), "");
}

TEST(Vector, PrintsOneIndexedLinePerElement)
{
  std::ostringstream os;
  os << MakeVector<int>({4, 7, 9});
  EXPECT_EQ(os.str(), "1:4\n2:7\n3:9\n");
}

TEST(Vector, SumAndScalarProductAreElementWise)
{
  const Vector<int> sum = MakeVector<int>({1, 2, 3}) + MakeVector<int>({4, 5, 6});
  const Vector<int> twice = 2 * MakeVector<int>({1, -2, 3});
  const Vector<float> half = 0.5f * MakeVector<float>({2.0f, 4.0f});
  const int expectedSum[] = {5, 7, 9};
  const int expectedTwice[] = {2, -4, 6};
  // Indices run from 1 to length, so the plain expected arrays are read at i - 1.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(sum[i], expectedSum[i - 1]);
    EXPECT_EQ(twice[i], expectedTwice[i - 1]);
  }
  EXPECT_EQ(half.length, 2);
  EXPECT_FLOAT_EQ(half[2], 2.0f);
}

TEST(Vector, SumTakesItsLengthFromTheLeftOperand)
{
  // The right operand's third element is ignored, giving {2, 3}.
  const Vector<double> sum = MakeVector<double>({1, 2}) + MakeVector<double>({1, 1, 1});
  EXPECT_EQ(sum.length, 2);
}

TEST(Vector, NegativeLengthEndsTheProcessWithTheArrayMessage)
{
  EXPECT_EXIT_WITH_STDOUT(Vector<int> v(-1), 1, "^Array::Reset: Cannot reset to negative length!\n$");
}

TEST(Vector, AssignmentKeepsCapacityForEqualLengths)
{
  // Capacity 10 with length forced to 3 shows that an equal-length source is copied into the
  // existing storage, while a longer one reallocates to exactly its length.
  Vector<int> target(10);
  target.length = 3;
  target = MakeVector<int>({1, 2, 3});
  EXPECT_EQ(target.capacity, 10);
  target = MakeVector<int>({1, 2, 3, 4, 5});
  EXPECT_EQ(target.length, 5);
  EXPECT_EQ(target.capacity, 5);
}

TEST(Vector, ComponentMultiplyScalesAnIndexBySpacing)
{
  const Vector<double> p =
      ComponentMultiply(MakeVector<double>({0.5, 0.5, 2.0}), MakeVector<int>({2, 4, 3}));
  EXPECT_EQ(p.length, 3);
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(p[2], 2.0);
  EXPECT_DOUBLE_EQ(p[3], 6.0);
}

TEST(Vector, ComponentMultiplyOfShortOperandsZeroesTheUnsetElements)
{
  const Vector<double> p =
      ComponentMultiply(MakeVector<double>({0.5, 0.25}), MakeVector<int>({2, 3}));
  // Both operands have two elements, yet the result has three; the third gets no inputs and stays
  // 0.
  EXPECT_EQ(p.length, 3);
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(p[2], 0.75);
  EXPECT_DOUBLE_EQ(p[3], 0.0);
}

}  // namespace
