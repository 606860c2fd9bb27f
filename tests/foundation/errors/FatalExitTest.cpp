#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "foundation/containers/Array.h"
#include "tests/foundation/TestSupport.h"

namespace
{
// A worker thread meets a fatal error while the main thread still holds
// objects: the process ends with status 1 and its message, and no exit
// handler or static destructor runs under the other thread.
void NegativeResetOnAWorkerThread()
{
  std::atexit([] { std::fputs("exit handlers ran", stderr); });
  std::thread worker([] {
    Array<int> a;
    a.Reset(-1);
  });
  worker.join();
}
}  // namespace

TEST(FatalExitDeathTest, FatalErrorOnAWorkerThreadRunsNoExitHandlers)
{
  EXPECT_EXIT_WITH_STDOUT(NegativeResetOnAWorkerThread(), 1,
                          "^Array::Reset: Cannot reset to negative length!\n$");
}

TEST(FatalExitDeathTest, ComposedLineEndsWithOneLineEnd)
{
  EXPECT_EXIT(FatalLine(FatalStream::Error, "Line: Cannot allocate a row of ", 12, " entries!"),
              ::testing::ExitedWithCode(1), "^Line: Cannot allocate a row of 12 entries!\n$");
}
