/*
 * Tests the Numerical Recipes style helpers. matrix, dmatrix and f3tensor hand out arrays indexed
 * over the given ranges, with all elements in one contiguous block. pow_of_two is checked on a
 * table of inputs. nrerror prints a fixed three-line report on standard error and ends the process
 * with status 1. The death tests run each call in a child process and match its standard error
 * against that report, with allocation failures naming the function and the numbered step that
 * failed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "diffusion/NumericalArrays.h"
#include "diffusion/NumericalError.h"

namespace {

// Regular expression anchored at both ends, with %s for the message; the message is inserted
// unescaped, so callers escape characters such as parentheses themselves.
const char kReport[] = "^Numerical Recipes run-time error\\.\\.\\.\n%s\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";

std::string Report(const char* text)
{
  // snprintf cuts anything past 255 characters, enough for the short messages used here.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, kReport, text);
  return buffer;
}

TEST(NumericalArrays, MatricesAreIndexRangedOverOneContiguousBlock)
{
  float** m = matrix(1, 3, 1, 4);
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j)
      m[i][j] = static_cast<float>(10 * i + j);
  // Rows follow one another in one block: from [1][1] to [3][4] are two full rows of 4 plus 3
  // more, 11 elements.
  EXPECT_EQ(&m[3][4] - &m[1][1], 11);
  EXPECT_EQ(m[2][1], 21.0f);
  free_matrix(m, 1, 3, 1, 4);

  double** d = dmatrix(0, 2, 0, 2);
  d[0][0] = 1.0;
  d[2][2] = 9.0;
  // The 0-based 3x3 case: [2][2] lies 2*3 + 2 = 8 elements after [0][0].
  EXPECT_EQ(&d[2][2] - &d[0][0], 8);
  free_dmatrix(d, 0, 2, 0, 2);
}

TEST(NumericalArrays, TensorKeepsTheLastIndexFastestInOneBlock)
{
  float*** t = f3tensor(1, 4, 1, 3, 1, 2);
  // Strides follow from the ranges: k steps by 1, j by the k extent 2, i by 3*2 = 6; the whole
  // block spans 24 elements.
  EXPECT_EQ(&t[4][3][2] - &t[1][1][1], 4 * 3 * 2 - 1);
  EXPECT_EQ(&t[1][1][2] - &t[1][1][1], 1);
  EXPECT_EQ(&t[1][2][1] - &t[1][1][1], 2);
  EXPECT_EQ(&t[2][1][1] - &t[1][1][1], 6);
  for (long i = 1; i <= 4; ++i)
    for (long j = 1; j <= 3; ++j)
      for (long k = 1; k <= 2; ++k)
        t[i][j][k] = 1.0f;
  free_f3tensor(t, 1, 4, 1, 3, 1, 2);
}

TEST(NumericalArrays, PowerOfTwoTestAcceptsZeroAndNegativesButNotOne)
{
  const struct
  {
    int a;
    int expected;
  } cases[] = {{0, 1}, {2, 1}, {4, 1}, {1024, 1}, {-3, 1}, {1, 0}, {3, 0}, {6, 0}, {12, 0}, {1023, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(pow_of_two(c.a), c.expected) << c.a;
}

TEST(NumericalErrorDeathTest, ReportsThreeLinesOnStandardErrorAndEndsWithStatusOne)
{
  EXPECT_EXIT(nrerror("something failed"), ::testing::ExitedWithCode(1), Report("something failed"));
}

TEST(NumericalErrorDeathTest, EndsTheProcessFromAWorkerThreadWithoutRunningExitHandlers)
{
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran\n", stderr); });
        std::thread worker([] { nrerror("from a worker"); });
        worker.join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), Report("from a worker"));
}

// Sizes beyond what the address space can hold: refused without an attempt.
TEST(NumericalErrorDeathTest, AllocationFailuresNameTheArrayAndTheStep)
{
  // 2^61 elements of at least 8 bytes reach 2^64 bytes, more than a 64-bit address space holds.
  const long huge = 1L << 61;
  // A huge row range fails at step 1 and a huge column range at step 2; dmatrix is expected to
  // report with the same text as matrix.
  EXPECT_EXIT(matrix(1, huge, 1, 1), ::testing::ExitedWithCode(1), Report("allocation failure 1 in matrix\\(\\)"));
  EXPECT_EXIT(matrix(1, 1, 1, huge), ::testing::ExitedWithCode(1), Report("allocation failure 2 in matrix\\(\\)"));
  EXPECT_EXIT(dmatrix(1, 1, 1, huge), ::testing::ExitedWithCode(1), Report("allocation failure 2 in matrix\\(\\)"));
  // For f3tensor each of the three dimensions fails at its own step, 1, 2 or 3, in order.
  EXPECT_EXIT(f3tensor(1, huge, 1, 1, 1, 1), ::testing::ExitedWithCode(1), Report("allocation failure 1 in f3tensor\\(\\)"));
  EXPECT_EXIT(f3tensor(1, 1, 1, huge, 1, 1), ::testing::ExitedWithCode(1), Report("allocation failure 2 in f3tensor\\(\\)"));
  EXPECT_EXIT(f3tensor(1, 1, 1, 1, 1, huge), ::testing::ExitedWithCode(1), Report("allocation failure 3 in f3tensor\\(\\)"));
}

}  // namespace
