#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "LiteralMoments.h"
#include "MomentFixtures.h"
#include "diffusion/MomentTensors.h"

namespace {

// Tensors as they come in bulk and the awkward ones: random entries over
// many scales, rank one (a double zero eigenvalue), repeated eigenvalues,
// small integers (exact ties), signed zeros, values near the float limits,
// infinities and NaN (tqli's iteration limit and its message).
std::vector<std::array<float, 6>> TensorZoo(long count, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 11), small(-3, 3), slot(0, 5);
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f, -0.0f, inf, -inf, std::nanf(""), 1e-45f, -1e-40f,
                            3e38f, 1e-30f, 1.0f};
  std::vector<std::array<float, 6>> zoo(count);
  for (auto& t : zoo) {
    const int k = kind(rng);
    const float scale = std::pow(10.0f, static_cast<float>(small(rng) * 8));
    if (k <= 3) {
      for (float& v : t)
        v = scale * u(rng);
    } else if (k == 4) {
      const float x = u(rng), y = u(rng), z = u(rng);
      t = {x * x, x * y, x * z, y * y, y * z, z * z};
    } else if (k == 5) {
      // a (I - w w^T) + b w w^T with a unit w: eigenvalue a twice.
      float w[3] = {u(rng), u(rng), u(rng)};
      const float n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) + 1e-6f;
      for (float& c : w)
        c /= n;
      const float a = scale * u(rng), b = scale * u(rng);
      t = {a + (b - a) * w[0] * w[0], (b - a) * w[0] * w[1], (b - a) * w[0] * w[2],
           a + (b - a) * w[1] * w[1], (b - a) * w[1] * w[2], a + (b - a) * w[2] * w[2]};
    } else if (k <= 7) {
      for (float& v : t)
        v = static_cast<float>(small(rng));
    } else if (k == 8) {
      const float a = static_cast<float>(small(rng));
      t = {a, 0.0f, 0.0f, a, 0.0f, a};
      t[slot(rng)] += 1e-7f * u(rng);
    } else {
      for (float& v : t)
        v = u(rng);
      const int specialsHere = k - 8;
      for (int i = 0; i < specialsHere; ++i)
        t[slot(rng)] = specials[rng() % (sizeof specials / sizeof specials[0])];
    }
  }
  return zoo;
}

// Both lane widths (the processor's widest registers and SSE2's) against
// tred2 and tqli one tensor at a time.
void ExpectDecompositionGivesTheRoutinesBitsAndLines(const std::vector<std::array<float, 6>>& zoo)
{
  const long count = static_cast<long>(zoo.size());
  MomentCube m(3);
  m.SetCubeSizeAndSpaceing(MakeVector<int>({static_cast<int>(count), 1, 1}),
                           MakeVector<double>({1.0, 1.0, 1.0}));
  ASSERT_EQ(m.MallocMomentCube(), 0);
  for (long e = 0; e < count; ++e)
    for (int c = 0; c < 6; ++c)
      MomentArray(m, 4 + c)[e] = zoo[e][c];
  FlatEigen expected(count);
  testing::internal::CaptureStdout();
  LiteralMoments::Decompose(m, count, expected.values.data(), expected.vectors.data());
  const std::string expectedLines = testing::internal::GetCapturedStdout();
  for (const LaneWidth width : {LaneWidth::Widest, LaneWidth::Sse2}) {
    SCOPED_TRACE(width == LaneWidth::Widest ? "widest lanes" : "SSE2 lanes");
    FlatEigen actual(count);
    testing::internal::CaptureStdout();
    DecomposeTensors(MomentArrays(m), count, actual.values.data(), actual.vectors.data(), width);
    const std::string actualLines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(actualLines, expectedLines);
    long differing = 0;
    for (long e = 0; e < count; ++e) {
      bool same = true;
      for (int k = 0; k < 3; ++k)
        same = same && SameBits(actual.Value(e, k), expected.Value(e, k));
      for (int i = 0; i < 9; ++i)
        same = same && SameBits(actual.vectors[9 * e + i], expected.vectors[9 * e + i]);
      if (!same && ++differing <= 5)
        ADD_FAILURE() << "tensor " << e << ": " << zoo[e][0] << " " << zoo[e][1] << " " << zoo[e][2]
                      << " " << zoo[e][3] << " " << zoo[e][4] << " " << zoo[e][5];
    }
    EXPECT_EQ(differing, 0);
  }
}

// Tensors that the decomposition may take a short way with and their close
// neighbours that it must not, and tensors that take the reduction's other
// branches: the routine's bits either way.
TEST(MomentTensors, EveryTensorGetsTheBitsOfTheReductionAndQlIteration)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  // it11, it12, it13, it22, it23, it33
  const std::vector<std::array<float, 6>> tensors = {
      {{0, 0, 0, 0, 0, 0}},         {{-0.0f, 0, -0.0f, 0, 0, -0.0f}}, {{3, 0, 0, 1, 0, 2}},
      {{3, -0.0f, 0, 1, -0.0f, 2}}, {{-5, 0, 0, 1e-30f, 0, 7e20f}},   {{inf, 0, 0, 1, 0, 2}},
      {{nan, 0, 0, 1, 0, 2}},       {{3, 1e-30f, 0, 1, 0, 2}},        {{3, 0, 1e-20f, 1, 0, 2}},
      {{3, 0, 0, 1, -1e-25f, 2}},   {{1, 2, 3, 4, 5, 6}},             {{8250, 0, 0, 8250, 0, 8250}},
      // Row 3 without off-diagonal entries (no reflection in the reduction),
      // zeros of both signs there.
      {{3, 2, 0, 1, -0.0f, 2}},     {{3, 2, -0.0f, 1, 0, 5}},         {{1, nan, 0, 1, -0.0f, 2}},
      {{1, -inf, -0.0f, 1, 0, 2}},  {{-4, 1e-30f, 0, 0, 0, 0}},
  };
  ExpectDecompositionGivesTheRoutinesBitsAndLines(tensors);
}

TEST(MomentTensors, ManyTensorsDecomposedSideBySideGetTheRoutinesBitsAndMessages)
{
  for (long count : {1L, 3L, 7L, 20011L})
    ExpectDecompositionGivesTheRoutinesBitsAndLines(TensorZoo(count, static_cast<unsigned>(count)));
}

#if defined(__SSE2__)
// The filter program runs with flush-to-zero; tiny results then become 0 in
// both ways alike.
TEST(MomentTensors, FlushToZeroKeepsTheSideBySideDecompositionBitIdentical)
{
  const unsigned saved = _MM_GET_FLUSH_ZERO_MODE();
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  ExpectDecompositionGivesTheRoutinesBitsAndLines(TensorZoo(20011, 99));
  _MM_SET_FLUSH_ZERO_MODE(saved);
}
#endif

}  // namespace
