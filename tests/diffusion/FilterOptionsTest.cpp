#include <gtest/gtest.h>

#include <type_traits>

#include "diffusion/FilterOptions.h"

namespace {

TEST(FilterOptions, DefaultsAreFixedCoefficientsAlongTheDominantDirectionWithABoxWindowOfTen)
{
  const FilterOptions o;
  EXPECT_EQ(o.timeStep, 4.0f);
  EXPECT_EQ(o.numberOfTimeSteps, 1);
  EXPECT_EQ(o.precision, 0.01f);
  EXPECT_EQ(o.multigridLevels, 1);
  EXPECT_EQ(o.fixedCoefficients, 1);
  EXPECT_EQ(o.aniCoefficients[0], 1.0f);
  EXPECT_EQ(o.aniCoefficients[1], 0.0f);
  EXPECT_EQ(o.aniCoefficients[2], 0.0f);
  EXPECT_EQ(o.dependenceType, PERONA_MALIK);
  EXPECT_EQ(o.lambda, 0.1f);
  EXPECT_EQ(o.geometryType, CUBE);
  EXPECT_EQ(o.integrationSizeX, 10);
  EXPECT_EQ(o.integrationSizeY, 10);
  EXPECT_EQ(o.integrationSizeZ, 10);
  EXPECT_EQ(o.ipFlag, 0);
}

TEST(FilterOptions, CopiesAreIndependentValues)
{
  FilterOptions driver;
  driver.dependenceType = BLACK_SAPIRO;
  driver.fixedCoefficients = 0;
  FilterOptions block = driver;
  block.aniCoefficients[1] = 0.5f;
  EXPECT_EQ(block.dependenceType, BLACK_SAPIRO);
  EXPECT_EQ(block.fixedCoefficients, 0);
  EXPECT_EQ(driver.aniCoefficients[1], 0.0f);
}

TEST(FilterOptions, DiffusivityNumbersAndTheTruthValueHaveTheirFixedSizes)
{
  EXPECT_EQ(PERONA_MALIK, 0);
  EXPECT_EQ(WEIKERT, 1);
  EXPECT_EQ(BLACK_SAPIRO, 2);
  EXPECT_TRUE((std::is_same<BOOL, int>::value));
}

}  // namespace
