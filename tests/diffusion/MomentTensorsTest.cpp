#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LiteralMoments.h"
#include "MomentFixtures.h"
#include "diffusion/MomentTensors.h"

namespace {

// Tensors that the decomposition may take a short way with and their close
// neighbours that it must not: the routine's bits either way.
TEST(MomentTensors, EveryTensorGetsTheBitsOfTheReductionAndQlIteration)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  // it11, it12, it13, it22, it23, it33
  const float tensors[][6] = {
      {0, 0, 0, 0, 0, 0},         {-0.0f, 0, -0.0f, 0, 0, -0.0f}, {3, 0, 0, 1, 0, 2},
      {3, -0.0f, 0, 1, -0.0f, 2}, {-5, 0, 0, 1e-30f, 0, 7e20f},   {inf, 0, 0, 1, 0, 2},
      {nan, 0, 0, 1, 0, 2},       {3, 1e-30f, 0, 1, 0, 2},        {3, 0, 1e-20f, 1, 0, 2},
      {3, 0, 0, 1, -1e-25f, 2},   {1, 2, 3, 4, 5, 6},             {8250, 0, 0, 8250, 0, 8250},
  };
  const long count = sizeof tensors / sizeof tensors[0];
  MomentCube m(3);
  m.SetCubeSizeAndSpaceing(MakeVector<int>({static_cast<int>(count), 1, 1}), MakeVector<double>({1.0, 1.0, 1.0}));
  ASSERT_EQ(m.MallocMomentCube(), 0);
  for (long e = 0; e < count; ++e)
    for (int c = 0; c < 6; ++c)
      MomentArray(m, 4 + c)[e] = tensors[e][c];
  FlatEigen expected(count), actual(count);
  testing::internal::CaptureStdout();
  LiteralMoments::Decompose(m, count, expected.values.data(), expected.vectors.data());
  DecomposeTensors(MomentArrays(m), count, actual.values.data(), actual.vectors.data());
  testing::internal::GetCapturedStdout();
  for (long e = 0; e < count; ++e) {
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(SameBits(actual.Value(e, k), expected.Value(e, k))) << e << " " << k;
    for (int i = 0; i < 9; ++i)
      EXPECT_TRUE(SameBits(actual.vectors[9 * e + i], expected.vectors[9 * e + i])) << e << " " << i;
  }
}

}  // namespace
