/*
 * Tests the three diffusivity curves at chosen measures, and the dispatcher that picks one by
 * dependence type. It also checks that the dispatcher ends the process on an unknown type.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "diffusion/Diffusivity.h"

TEST(Diffusivity, PeronaMalikIsOneAtZeroAndHalfAtLambda)
{
  for (float lambda : {0.1f, 1.0f, 3.0f})
  {
    EXPECT_EQ(PeronaMalikDiffusivity(0.0f, lambda), 1.0f);
    EXPECT_EQ(PeronaMalikDiffusivity(lambda, lambda), 0.5f);
    // The negative measure gives the same value as its magnitude here.
    EXPECT_EQ(PeronaMalikDiffusivity(-lambda, lambda), 0.5f);
  }
}

TEST(Diffusivity, WeickertIsOneUpToLambdaAndFallsAfter)
{
  EXPECT_EQ(WeickertDiffusivity(0.0f, 0.1f), 1.0f);
  EXPECT_EQ(WeickertDiffusivity(0.1f, 0.1f), 1.0f);
  // A negative measure, even one far below zero, still gives exactly one.
  EXPECT_EQ(WeickertDiffusivity(-5.0f, 0.1f), 1.0f);
  const float at2 = WeickertDiffusivity(0.2f, 0.1f);
  EXPECT_NEAR(at2, 1.0 - std::exp(-2.33667 / 16.0), 1e-6);
  // Beyond lambda the value keeps falling: at 0.4 it lies below the value at 0.2.
  EXPECT_LT(WeickertDiffusivity(0.4f, 0.1f), at2);
}

TEST(Diffusivity, BlackSapiroIsHalfAtZeroAndZeroFromSigmaOn)
{
  const float lambda = 0.1f;
  // Sigma is lambda times a fixed factor, and the checks below sit at fractions and multiples of
  // it.
  const float sigma = static_cast<float>(lambda * 2.236068);
  EXPECT_EQ(BlackSapiroDiffusivity(0.0f, lambda), 0.5f);
  EXPECT_NEAR(BlackSapiroDiffusivity(sigma, lambda), 0.0f, 1e-12f);
  EXPECT_EQ(BlackSapiroDiffusivity(2.0f * sigma, lambda), 0.0f);
  // The curve runs from 0.5 at zero through 0.28125 at half sigma to zero at sigma and beyond.
  EXPECT_NEAR(BlackSapiroDiffusivity(0.5f * sigma, lambda), 0.5 * 0.75 * 0.75, 1e-6);
}

// Fault mended: the test against sigma took the measure as signed, so a
// large negative measure counted as small and gave a diffusivity of 4.5.
TEST(Diffusivity, BlackSapiroTestsTheAbsoluteValueFaultMended)
{
  const float lambda = 0.1f;
  const float sigma = static_cast<float>(lambda * 2.236068);
  EXPECT_EQ(BlackSapiroDiffusivity(-2.0f * sigma, lambda), 0.0f);
  EXPECT_NEAR(BlackSapiroDiffusivity(-0.5f * sigma, lambda), 0.5 * 0.75 * 0.75, 1e-6);
}

TEST(Diffusivity, DispatchFollowsTheDependenceType)
{
  // Each input is chosen so that the named function gives the expected value.
  EXPECT_EQ(Diffusivity(PERONA_MALIK, 0.3f, 0.3f), 0.5f);
  EXPECT_EQ(Diffusivity(WEIKERT, 0.2f, 0.3f), 1.0f);
  EXPECT_EQ(Diffusivity(BLACK_SAPIRO, 0.0f, 0.3f), 0.5f);
}

TEST(DiffusivityDeathTest, UnknownDependenceTypeEndsTheProcessWithStatusOne)
{
  // Three lies outside the known types; the empty pattern accepts any output, so only the exit
  // status is checked.
  EXPECT_EXIT(Diffusivity(static_cast<DependenceType>(3), 0.1f, 0.1f),
              testing::ExitedWithCode(1), "");
  // The query reports the same value as unknown without ending the process.
  EXPECT_FALSE(IsKnownDependenceType(static_cast<DependenceType>(3)));
}
