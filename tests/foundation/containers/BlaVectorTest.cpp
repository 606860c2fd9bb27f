/*
 * Checks that in the bla build Vector is bla::Vector, a class separate from Array, and that it
 * prints, fails, copies and computes as the Array form does. The static_asserts stop the build if
 * the alias or the inheritance changes. The tests compare streamed text, exit messages and
 * arithmetic results element by element from index 1.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "TestSupport.h"
#include "foundation/containers/Array.h"

namespace {

static_assert(std::is_same<Vector<int>, bla::Vector<int>>::value,
              "the bla build's system vector is bla::Vector");
static_assert(!std::is_base_of<Array<int>, bla::Vector<int>>::value,
              "bla::Vector is a class of its own");

TEST(BlaVector, PrintsTheLengthThenTheElementsEachFollowedByABlank)
{
  std::ostringstream os;
  os << MakeVector<int>({4, 7, 9});
  // The length goes on its own line, then each element followed by a blank, then a newline; an
  // empty vector still prints both lines.
  EXPECT_EQ(os.str(), "3\n4 7 9 \n");
  std::ostringstream empty;
  empty << bla::Vector<int>(0);
  EXPECT_EQ(empty.str(), "0\n\n");
}

TEST(BlaVector, NegativeLengthEndsTheProcessWithTheVectorMessage)
{
  EXPECT_EXIT_WITH_STDOUT(bla::Vector<int> v(-1), 1,
                          "^Vector::Reset: Cannot reset to negative length!\n$");
  EXPECT_EXIT_WITH_STDOUT(bla::Vector<double> v; v.Reset(-3), 1,
                          "^Vector::Reset: Cannot reset to negative length!\n$");
}

TEST(BlaVector, ConstructionAndCopySemanticsMatchTheArrayForm)
{
  bla::Vector<double> v;
  // A default-constructed bla::Vector has length 3.
  EXPECT_EQ(v.length, 3);
  EXPECT_EQ(v.capacity, 3);
  bla::Vector<int> target(10);
  // Length 3 inside capacity 10: the equal-length assignment keeps the storage, while the length-5
  // one reallocates to exactly 5.
  target.length = 3;
  target = MakeVector<int>({1, 2, 3});
  EXPECT_EQ(target.capacity, 10);
  EXPECT_EQ(target[3], 3);
  target = MakeVector<int>({1, 2, 3, 4, 5});
  EXPECT_EQ(target.capacity, 5);
  bla::Vector<int> copy(target);
  copy[1] = 9;
  EXPECT_EQ(target[1], 1);
  EXPECT_EQ(copy.length, 5);
}

TEST(BlaVector, ArithmeticGivesTheSameResultsAsTheArrayForm)
{
  // The float product is called as bla::operator* explicitly, while the double and int results use
  // operator syntax.
  const bla::Vector<float> twice = bla::operator*(2.0f, MakeVector<float>({1.0f, -2.0f, 3.0f}));
  const bla::Vector<double> scaled = 2.0 * MakeVector<double>({1.0, -2.0, 3.0});
  const bla::Vector<int> sum = MakeVector<int>({1, 2, 3}) + MakeVector<int>({4, 5, 6});
  const int expectedScaled[] = {2, -4, 6};
  const int expectedSum[] = {5, 7, 9};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(twice[i], expectedScaled[i - 1]);
    EXPECT_DOUBLE_EQ(scaled[i], expectedScaled[i - 1]);
    EXPECT_EQ(sum[i], expectedSum[i - 1]);
  }
}

TEST(BlaVector, ComponentMultiplyOfShortOperandsZeroesTheUnsetElements)
{
  // Element by element, 0.5 x 2, 0.5 x 4 and 2 x 3, so the third is 6.
  const bla::Vector<double> full =
      ComponentMultiply(MakeVector<double>({0.5, 0.5, 2.0}), MakeVector<int>({2, 4, 3}));
  EXPECT_DOUBLE_EQ(full[3], 6.0);
  // Two-element operands still give a length-3 result: 0.5 x 2 = 1, 0.25 x 3 = 0.75, and the third
  // element is 0 rather than left unset.
  const bla::Vector<double> p =
      bla::ComponentMultiply(MakeVector<double>({0.5, 0.25}), MakeVector<int>({2, 3}));
  EXPECT_EQ(p.length, 3);
  EXPECT_DOUBLE_EQ(p[1], 1.0);
  EXPECT_DOUBLE_EQ(p[2], 0.75);
  EXPECT_DOUBLE_EQ(p[3], 0.0);
}

}  // namespace
