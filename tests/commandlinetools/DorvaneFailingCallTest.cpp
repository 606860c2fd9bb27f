// Dorvane with one failing system call at a time, injected with strace: a
// run that ends with status 0 has written exactly the stack an unhindered
// run writes, and every other run leaves the old output untouched and no
// temporary file. libtiff passes over some failed seeks and writes; the
// program must not.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "InjectedFailure.h"
#include "tiff/TiffCubeFixtures.h"
#include "commandlinetools/sample/GreyStack.h"

namespace
{
namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class DorvaneFailingCall : public ::testing::TestWithParam<FailingCall>
{
};

TEST_P(DorvaneFailingCall, RunEndsWithTheExactStackOrWithStatus1AndTheOldOutputFaultMended)
{
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const FailingCall& c = GetParam();
  ScratchFolder dir;
  const GreyStack noisy = WithGaussianNoise(NeuriteStack(30, 24, 6), 20.0, 3);
  ASSERT_TRUE(WriteGreyStack(dir / "in.tif", noisy, COMPRESSION_NONE));
  const ProcessResult whole = RunDorvane({"in.tif", "whole.tif"}, dir / "", 1);
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.out << whole.err;
  const std::vector<unsigned char> wholeBytes = FileBytes(dir / "whole.tif");
  // The old output is another stack: the input itself.
  const std::vector<unsigned char> oldBytes = FileBytes(dir / "in.tif");
  WriteFileBytes(dir / "out.tif", oldBytes);
  const std::set<std::string> before = Names(dir / "");

  setenv("OMP_NUM_THREADS", "1", 1);
  const std::vector<std::string> argv = {DORVANE_PATH, "in.tif", "out.tif"};
  const std::vector<std::string> calls = TraceSystemCalls(c.call, argv, "", dir / "");
  ASSERT_FALSE(calls.empty()) << "no " << c.call << " in an unhindered run";
  for (const int n : CallsToFail(calls, "out.tif", 4)) {
    SCOPED_TRACE(std::string(c.call) + " number " + std::to_string(n) + " of " +
                 std::to_string(calls.size()) + " fails: " + calls[n - 1]);
    const bool onTheOutput = CallNamesFile(calls[n - 1], "out.tif");
    WriteFileBytes(dir / "out.tif", oldBytes);
    const ProcessResult run = RunWithFailingCall(c.call, n, "EIO", argv, "", dir / "", 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    if (run.status == 0) {
      EXPECT_FALSE(onTheOutput && c.fatalOnTheOutput) << "the failure was passed over";
      EXPECT_TRUE(FileBytes(dir / "out.tif") == wholeBytes)
          << "status 0, but the output is not the filtered stack\n" << run.out << run.err;
    } else if (run.err.find(kFolderNotSynced) != std::string::npos) {
      // Only the folder's sync after the rename failed: the whole new stack
      // stands under the name, and the run says it may not be on the disk.
      EXPECT_TRUE(FileBytes(dir / "out.tif") == wholeBytes) << run.err;
    } else {
      EXPECT_TRUE(FileBytes(dir / "out.tif") == oldBytes)
          << "status " << run.status << ", and the old output was changed\n" << run.out;
    }
    EXPECT_EQ(Names(dir / ""), before) << "a file was left behind";
  }
}

// Every call on the output fails once, and every fourth of the others (the
// program's start, its input, its printed lines).
INSTANTIATE_TEST_SUITE_P(EachCall, DorvaneFailingCall,
                         ::testing::Values(FailingCall{"lseek", true}, FailingCall{"write", true},
                                           FailingCall{"read", true}, FailingCall{"fsync", true},
                                           FailingCall{"renameat", true},
                                           FailingCall{"close", false},
                                           FailingCall{"openat", false}),
                         NameOfFailingCall());
} // namespace
