#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

#include "commandlinetools/FlushToZero.h"

namespace
{
struct Halves
{
  float f;
  double d;
};

// Halves the smallest normal numbers; volatile keeps the compiler from
// folding the arithmetic at compile time.
Halves HalvesOfTheSmallestNormals()
{
  volatile float f = FLT_MIN;
  volatile double d = DBL_MIN;
  volatile float half = 0.5f;
  return {f * half, d * static_cast<double>(half)};
}

// Each check runs in a thread of its own: the mode belongs to the thread.
TEST(FlushToZero, ResultsBelowTheNormalRangeBecomeZeroOnTheSwitchedThreadOnly)
{
  Halves switched{}, plain{};
  std::thread([&] {
    SwitchToFlushToZero();
    switched = HalvesOfTheSmallestNormals();
  }).join();
  std::thread([&] { plain = HalvesOfTheSmallestNormals(); }).join();
#if defined(__SSE__) || defined(__x86_64__) || defined(__aarch64__)
  EXPECT_EQ(switched.f, 0.0f);
  EXPECT_EQ(switched.d, 0.0);
#endif
  EXPECT_GT(plain.f, 0.0f);
  EXPECT_GT(plain.d, 0.0);
}
} // namespace
