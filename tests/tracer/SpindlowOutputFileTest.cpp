// Spindlow's HOC file under hostile conditions: failing system calls,
// standard output redirected into the HOC file, an old file of another
// user, and names that the system would refuse only at the end. The file
// holds the old morphology or the whole new one, never a cut one, and every
// status 21 says which HOC file failed and why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "InjectedFailure.h"
#include "NeuronCheck.h"
#include "SpindlowRun.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder, bool hidden)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
  {
    const std::string name = entry.path().filename().string();
    if (hidden || name[0] != '.')
      names.insert(name);
  }
  return names;
}

// The line of standard error that names the HOC file, if any.
std::string HocFileLine(const std::string& err, const std::string& hoc)
{
  for (const std::string& line : Lines(err))
    if (line.find("HOC file " + hoc) != std::string::npos)
      return line;
  return "";
}

// A cell body with one straight dendrite in a small stack: a trace takes a
// fraction of a second, so that many runs fit in a test.
class SpindlowOutputFile : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SwcMorphology tree;
    const int body = tree.Add(1, VoxelCentre(24), VoxelCentre(24), VoxelCentre(24), 6 * 0.36, -1);
    AddPointedTip(tree, body, {VoxelCentre(100), VoxelCentre(24), VoxelCentre(24)}, 2 * 0.36);
    cellBody = WriteTreeStack(tree, {110, 48, 48}, dir / "in.tif", SampleMinRadiusInVoxels);
    const ProcessResult whole = Run("whole.hoc");
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    wholeText = FileText(dir / "whole.hoc");
    ASSERT_FALSE(wholeText.empty());
  }

  std::string Pass(const std::string& hoc) const
  {
    return DialoguePass("in.tif", cellBody[0], cellBody[1], cellBody[2], hoc);
  }

  ProcessResult Run(const std::string& hoc, const FileSizeLimit& limit = {})
  {
    return RunSpindlow(Pass(hoc), dir.Path(), 120, limit);
  }

  ScratchFolder dir;
  std::array<int, 3> cellBody{};
  std::string wholeText;
  const std::string oldText = "/* an old morphology */\n";
};

TEST_F(SpindlowOutputFile, HocFileThatIsStandardOutputIsRefusedWith21BeforeTheTraceFaultMended)
{
  // The program's own lines ("Finished Spindlow sugsesfull!") would be
  // written into the morphology, which NEURON then cannot load.
  const std::string devStdout = fs::path("/dev/stdout").lexically_relative(dir.Path()).string();
  for (const std::string& hoc : {std::string("log.hoc"), devStdout, std::string("/dev/stdout")})
  {
    SCOPED_TRACE(hoc);
    const ProcessResult run =
        RunProgram({"/bin/sh", "-c", "exec \"$0\" > log.hoc", SPINDLOW_PATH}, Pass(hoc),
                   dir.Path(), 60);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 21);
    EXPECT_EQ(run.err, "The HOC file " + hoc +
                           " is the file the program's own output goes to; it is not overwritten.\n");
    const std::string printed = FileText(dir / "log.hoc");
    EXPECT_EQ(printed.find("Load Image File"), std::string::npos) << "the stack was read";
  }
}

TEST_F(SpindlowOutputFile, HocNameThatCouldOnlyFailAtTheEndIsRefusedWith21BeforeTheTraceFaultMended)
{
  fs::create_symlink("missing/out.hoc", dir / "astray.hoc");
  struct Case
  {
    std::string hoc, why, chattr;
  };
  std::vector<Case> cases = {
      {"astray.hoc",
       "it is a link into the folder " + (dir / "missing") + ", which does not exist", ""},
      {std::string(256, 'n'), "File name too long", ""},
  };
  if (geteuid() == 0)
    cases.push_back({"appendonly.hoc", "it is marked immutable or append-only", "+a"});
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.hoc);
    if (!c.chattr.empty())
    {
      std::ofstream(dir / c.hoc) << oldText;
      if (std::system(("chattr " + c.chattr + " " + (dir / c.hoc) + " 2>/dev/null").c_str()) != 0)
      {
        std::cout << "chattr " << c.chattr << " is not supported here; case skipped\n";
        continue;
      }
    }
    const ProcessResult run = Run(c.hoc);
    if (!c.chattr.empty())
      std::system(("chattr -a -i " + (dir / c.hoc)).c_str());
    EXPECT_EQ(run.status, 21) << run.out << run.err;
    EXPECT_EQ(run.err, "The HOC file " + c.hoc + " cannot be written: " + c.why + ".\n");
    EXPECT_EQ(run.out.find("Load Image File"), std::string::npos) << "the stack was read";
    if (!c.chattr.empty())
    {
      EXPECT_EQ(FileText(dir / c.hoc), oldText);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

class SpindlowFailingCall : public SpindlowOutputFile,
                            public ::testing::WithParamInterface<FailingCall>
{
};

TEST_P(SpindlowFailingCall, RunEndsWithTheExactHocFileOrANamedFailureAndTheOldFileFaultMended)
{
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const FailingCall& c = GetParam();
  std::ofstream(dir / "out.hoc") << oldText;
  const std::set<std::string> before = Names(dir.Path(), true);
  const std::vector<std::string> argv = {SPINDLOW_PATH};
  const std::vector<std::string> calls = TraceSystemCalls(c.call, argv, Pass("out.hoc"), dir.Path());
  ASSERT_FALSE(calls.empty()) << "no " << c.call << " in an unhindered run";
  for (const int n : CallsToFail(calls, "out.hoc", 5))
  {
    SCOPED_TRACE(std::string(c.call) + " number " + std::to_string(n) + " of " +
                 std::to_string(calls.size()) + " fails: " + calls[n - 1]);
    const bool onTheOutput = CallNamesFile(calls[n - 1], "out.hoc");
    std::ofstream(dir / "out.hoc") << oldText;
    const ProcessResult run =
        RunWithFailingCall(c.call, n, "EIO", argv, Pass("out.hoc"), dir.Path(), 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    if (run.status == 0)
    {
      EXPECT_FALSE(onTheOutput && c.fatalOnTheOutput) << "the failure was passed over";
      EXPECT_EQ(FileText(dir / "out.hoc"), wholeText) << "status 0, but not the traced morphology";
      continue;
    }
    // Where only the folder's sync after the rename failed, the whole new
    // file stands under the name, and the run says it may not be on the disk.
    const bool renamed = run.err.find(kFolderNotSynced) != std::string::npos;
    EXPECT_EQ(FileText(dir / "out.hoc"), renamed ? wholeText : oldText)
        << "status " << run.status << "\n" << run.err;
    EXPECT_EQ(Names(dir.Path(), true), before) << "a file was left behind";
    if (run.status == 21)
    {
      // "... HOC file out.hoc cannot be written: <why>." or "... completely: <why>."
      const std::string line = HocFileLine(run.err, "out.hoc");
      const std::size_t reason = line.find(": ");
      EXPECT_NE(reason, std::string::npos) << "status 21 without the reason: " << run.err;
      EXPECT_EQ(line.find("Success"), std::string::npos) << run.err;
    }
  }
}

TEST_F(SpindlowOutputFile, FailedReadOfAPageDirectoryRefusesTheStackWith255FaultMended)
{
  // The structure check reads each page's directory again for what libtiff
  // does not hand out (the length of the strip lists): a read that fails
  // there leaves the lists unknown, and the stack must not pass as sound.
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const std::vector<std::string> argv = {SPINDLOW_PATH};
  const std::vector<std::string> calls = TraceSystemCalls("pread64", argv, Pass("out.hoc"), dir.Path());
  std::vector<int> onTheStack;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (CallNamesFile(calls[i], "in.tif"))
      onTheStack.push_back(static_cast<int>(i) + 1);
  ASSERT_FALSE(onTheStack.empty()) << "the check reads no directory of the stack";
  fs::remove(dir / "out.hoc");
  // The first and last reads, and every seventh between.
  for (std::size_t k = 0; k < onTheStack.size(); ++k)
  {
    if (k % 7 != 0 && k + 1 != onTheStack.size())
      continue;
    const int n = onTheStack[k];
    SCOPED_TRACE("pread64 number " + std::to_string(n) + " fails: " + calls[n - 1]);
    const ProcessResult run =
        RunWithFailingCall("pread64", n, "EIO", argv, Pass("out.hoc"), dir.Path(), 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find("cannot be read (Input/output error)."), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowOutputFile, CheckLeavesNoFileOfItsOwnWhenNoFileCanBeRemovedFaultMended)
{
  // Every removal fails; the run ends after the check, with the cell body
  // outside the stack.
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const std::set<std::string> before = Names(dir.Path(), true);
  const std::string outside = DialoguePass("in.tif", 500, 500, 500, "out.hoc");
  for (const char* call : {"unlink", "unlinkat"})
  {
    SCOPED_TRACE(call);
    const ProcessResult run =
        RunWithFailingCall(call, 0, "EIO", {SPINDLOW_PATH}, outside, dir.Path(), 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 250) << run.out << run.err;
    EXPECT_EQ(Names(dir.Path(), true), before) << "a file was left behind";
  }
}

// The input stack is renamed to the HOC name while the HOC file is written
// (its sync held back by strace): the stack is known by its identity, not by
// its old name, so the HOC file does not replace it.
TEST_F(SpindlowOutputFile, InputMovedToTheHocNameDuringTheRunIsKeptWith21FaultMended)
{
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const std::string stack = FileText(dir / "in.tif");
  std::future<ProcessResult> running = std::async(std::launch::async, [&] {
    return RunWithSlowCall("fsync", 1000000, {SPINDLOW_PATH}, Pass("out.hoc"), dir.Path(), 120);
  });
  // The hidden file appears when the HOC file is written; its sync waits.
  bool moved = false;
  while (!moved && running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    for (const std::string& name : Names(dir.Path(), true))
      if (!moved && name.rfind(".out.hoc.", 0) == 0)
        moved = (fs::rename(dir / "in.tif", dir / "out.hoc"), true);
  const ProcessResult run = running.get();
  ASSERT_TRUE(moved) << "the HOC file was never written: " << run.out << run.err;
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 21) << run.out << run.err;
  EXPECT_EQ(run.err, "The HOC file out.hoc is the input stack; it is not overwritten.\n");
  EXPECT_EQ(FileText(dir / "out.hoc"), stack);
  EXPECT_EQ(Names(dir.Path(), true), (std::set<std::string>{"out.hoc", "whole.hoc"}));
}

// Every call on the HOC file fails once, and every fifth of the others (the
// program's start, its stack, its printed lines).
INSTANTIATE_TEST_SUITE_P(EachCall, SpindlowFailingCall,
                         ::testing::Values(FailingCall{"write", true}, FailingCall{"fsync", true},
                                           FailingCall{"renameat", true},
                                           FailingCall{"close", false},
                                           FailingCall{"openat", false}),
                         NameOfFailingCall());
} // namespace
