/*
 * Exercises NumberedFileName, which writes a number into a file name pattern at its first integer
 * conversion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/cube/NumberedFileName.h"

namespace {

struct NameCase
{
  std::string pattern;
  int number;
  std::string name;
};

TEST(NumberedFileName, FirstIntegerConversionIsTheNumberAndEveryOtherPercentIsText)
{
  const std::vector<NameCase> cases = {
      {"plane%d.ppm", 7, "plane7.ppm"},
      {"plane%03d.ppm", 7, "plane007.ppm"},
      {"%-4i|", -3, "-3  |"},
      {"a%%b%d", 1, "a%b1"},
      {"%s%n%x%d", 2, "%s%n%x2"},
      {"%d_%d", 5, "5_%d"},
      {"no number", 1, "no number"},
      {"trailing%", 1, "trailing%"},
      {"%%d", 4, "%d"},
      {"%1234d", 1, "%1234d"},  // a width beyond three digits stays text
      {"%999d", 1, std::string(998, ' ') + "1"},
  };
  // Only the first %d or %i is filled, keeping its flags and width; %% gives one percent sign, and
  // other conversions, later %d, a trailing percent and widths of four or more digits are copied
  // as text.
  for (const NameCase& c : cases)
    EXPECT_EQ(NumberedFileName(c.pattern.c_str(), c.number), c.name) << c.pattern;
}

TEST(NumberedFileName, LongPatternIsKeptWhole)
{
  // A 5000-character stem checks that the result is not cut to a fixed length.
  const std::string stem(5000, 'x');
  EXPECT_EQ(NumberedFileName((stem + "%d").c_str(), 12), stem + "12");
}

}  // namespace
