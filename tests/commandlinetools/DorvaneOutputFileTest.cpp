// Dorvane's output file: it appears under its name only when complete, and
// an output that cannot be written is found before any filtering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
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

// The names in a folder; hidden ones (a dot first) only when asked for.
std::set<std::string> Names(const std::string& folder, bool hidden)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (hidden || name[0] != '.')
      names.insert(name);
  }
  return names;
}

mode_t PermissionBits(const std::string& path)
{
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class DorvaneOutputFile : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const GreyStack noisy = WithGaussianNoise(NeuriteStack(24, 20, 10), 20.0, 5);
    ASSERT_TRUE(WriteGreyStack(dir / "in.tif", noisy, COMPRESSION_NONE));
  }

  ScratchFolder dir;
};

TEST_F(DorvaneOutputFile, FullDiskOrKilledWriteLeavesTheOldStackOrNoneFaultMended)
{
  // The whole stack of an unhindered run; it is also the old file that the
  // hindered runs must leave intact.
  const ProcessResult whole = RunDorvane({"in.tif", "whole.tif"}, dir / "");
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.out << whole.err;
  const StackFacts facts = ReadStackFacts(dir / "whole.tif");
  ASSERT_EQ(facts.result, 0);
  EXPECT_EQ(facts.size[2], 10);
  const std::vector<unsigned char> wholeBytes = FileBytes(dir / "whole.tif");
  std::ofstream(dir / "ordinary").flush();
  EXPECT_EQ(PermissionBits(dir / "whole.tif"), PermissionBits(dir / "ordinary"))
      << "the stack must get the mode of an ordinarily created file";

  // The cap stops the stack in mid-write but leaves room for the program's
  // printed lines, which are captured in files too.
  const long long cap = static_cast<long long>(whole.out.size() + wholeBytes.size()) / 2;
  ASSERT_GT(cap, static_cast<long long>(whole.out.size() + whole.err.size()));
  ASSERT_LT(cap, static_cast<long long>(wholeBytes.size()));
  const std::set<std::string> before = Names(dir / "", true);
  struct Case
  {
    const char* what;
    bool old, killed;
  };
  const Case cases[] = {
      {"full disk, no old file", false, false},
      {"full disk over an old file", true, false},
      {"killed in mid-write, no old file", false, true},
      {"killed in mid-write over an old file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> expected = before;
    if (c.old) {
      fs::copy_file(dir / "whole.tif", dir / "out.tif");
      expected.insert("out.tif");
    }
    const ProcessResult run =
        RunDorvane({"in.tif", "out.tif"}, dir / "", 2, 120, FileSizeLimit{cap, c.killed});
    if (c.killed) {
      EXPECT_EQ(run.signal, SIGXFSZ) << run.out << run.err;
      // A killed writer cannot remove its temporary file, but that one is hidden.
      std::set<std::string> visible;
      for (const std::string& name : expected)
        if (name[0] != '.')
          visible.insert(name);
      EXPECT_EQ(Names(dir / "", false), visible);
    } else {
      ASSERT_TRUE(run.exited) << run.out << run.err;
      EXPECT_EQ(run.status, 1);
      const std::vector<std::string> lines = LinesOf(run.out);
      ASSERT_GE(lines.size(), 2u) << run.out;
      const std::vector<std::string> last = {"Unable to write TIFF - file!",
                                             "Error writing fileout.tif"};
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), last);
      EXPECT_EQ(Names(dir / "", true), expected) << "no temporary file may stay behind";
    }
    if (c.old) {
      const std::vector<unsigned char> kept = FileBytes(dir / "out.tif");
      EXPECT_TRUE(kept == wholeBytes) << "the old stack was not kept intact: " << kept.size()
                                      << " bytes of " << wholeBytes.size();
    } else {
      EXPECT_FALSE(fs::exists(dir / "out.tif")) << "a short stack was left";
    }
    for (const std::string& name : Names(dir / "", true))
      if (before.count(name) == 0)
        fs::remove(dir / name);
  }
}

TEST_F(DorvaneOutputFile, OutputCheckBeforeReadingLeavesNoFileAndKeepsAnOldOutputWhenTheInputFails)
{
  // The check of the output runs before the input is read; when the read
  // then fails, nothing of the check may remain and an old output stays.
  std::ofstream(dir / "old.tif") << "old output\n";
  const std::set<std::string> before = Names(dir / "", true);
  for (const char* output : {"new.tif", "old.tif"}) {
    SCOPED_TRACE(output);
    const ProcessResult run = RunDorvane({"missing.tif", output}, dir / "");
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LinesOf(run.out).back(), "Error loading file missing.tif") << run.out;
    EXPECT_EQ(Names(dir / "", true), before);
    std::ifstream old(dir / "old.tif");
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "old output");
  }
}

TEST_F(DorvaneOutputFile, OutputLinkedToTheInputOrAnOldFileKeepsItWholeWhenTheWriteFailsFaultMended)
{
  // The link is followed and its file replaced: a full disk or a kill in
  // mid-write leaves the file the link names as it was, the input included.
  const ProcessResult whole = RunDorvane({"in.tif", "whole.tif"}, dir / "");
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.out << whole.err;
  const std::vector<unsigned char> wholeBytes = FileBytes(dir / "whole.tif");
  const std::vector<unsigned char> inputBytes = FileBytes(dir / "in.tif");
  fs::create_directory(dir / "kept");
  const long long cap = static_cast<long long>(whole.out.size() + wholeBytes.size()) / 2;
  struct Case
  {
    const char* what;
    const char* input;  // name given as the input
    const char* linked; // the file the output link names
    bool killed;
  };
  const Case cases[] = {
      {"the output is a link to the input, disk full", "link.tif", "in.tif", false},
      {"the output is a link to the input, killed", "link.tif", "in.tif", true},
      {"a link into another folder to an old output, disk full", "in.tif", "kept/old.tif", false},
      {"a link into another folder to an old output, killed", "in.tif", "kept/old.tif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "kept/old.tif", wholeBytes);
    const std::vector<unsigned char> linkedBytes = FileBytes(dir / c.linked);
    std::error_code ignored;
    fs::remove(dir / "link.tif", ignored);
    fs::create_symlink(fs::path(c.linked), dir / "link.tif");
    const ProcessResult run = RunDorvane({c.input, "link.tif"}, dir / "", 2, 120,
                                         FileSizeLimit{cap, c.killed});
    if (c.killed) {
      EXPECT_EQ(run.signal, SIGXFSZ) << run.out << run.err;
    } else {
      ASSERT_TRUE(run.exited) << run.out << run.err;
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(LinesOf(run.out).back(), "Error writing filelink.tif");
      EXPECT_EQ(Names(dir / "kept", true), std::set<std::string>{"old.tif"})
          << "no temporary file may stay behind";
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.tif"));
    EXPECT_TRUE(FileBytes(dir / c.linked) == linkedBytes)
        << c.linked << " was cut: " << FileBytes(dir / c.linked).size() << " bytes of "
        << linkedBytes.size();
    for (const std::string& name : Names(dir / "kept", true))
      if (name != "old.tif")
        fs::remove(dir / "kept/" + name);
    for (const std::string& name : Names(dir / "", true))
      if (name[0] == '.')
        fs::remove(dir / name);
  }
  EXPECT_TRUE(FileBytes(dir / "in.tif") == inputBytes);

  // Unhindered, a run whose output is a link to its input replaces the
  // input with the filtered stack, and the link stays.
  fs::remove(dir / "link.tif");
  fs::create_symlink("in.tif", dir / "link.tif");
  const ProcessResult inPlace = RunDorvane({"link.tif", "link.tif"}, dir / "");
  ASSERT_TRUE(inPlace.exited && inPlace.status == 0) << inPlace.out << inPlace.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.tif"));
  EXPECT_TRUE(FileBytes(dir / "in.tif") == wholeBytes);
}

TEST_F(DorvaneOutputFile, TwoRunsWritingThroughOneLinkLeaveTheWholeStackOfOneFaultMended)
{
  // Each run writes its own temporary file beside the linked file and
  // renames it there: the file is one run's stack, never a mix of both.
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  fs::create_directory(dir / "shared");
  const GreyStack clean = NeuriteStack(48, 40, 12);
  ASSERT_TRUE(WriteGreyStack(dir / "a/in.tif", WithGaussianNoise(clean, 20.0, 5), COMPRESSION_NONE));
  ASSERT_TRUE(WriteGreyStack(dir / "b/in.tif", WithGaussianNoise(clean, 30.0, 11), COMPRESSION_NONE));
  std::vector<unsigned char> expected[2];
  const char* folders[2] = {"a", "b"};
  for (int i = 0; i < 2; ++i) {
    const ProcessResult run = RunDorvane({"in.tif", "alone.tif"}, dir / folders[i]);
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    expected[i] = FileBytes(dir / std::string(folders[i]) + "/alone.tif");
    fs::create_symlink(dir / "shared/out.tif", dir / std::string(folders[i]) + "/out.tif");
  }
  ASSERT_FALSE(expected[0] == expected[1]);
  // Where strace can, every seek of the writers is slowed down, so that
  // their writes overlap for certain.
  std::string why;
  const bool slowed = StraceCanInject(why);
  if (!slowed)
    std::cout << "the writes are not slowed down: " << why << "\n";
  setenv("OMP_NUM_THREADS", "2", 1);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::future<ProcessResult> runs[2];
    for (int i = 0; i < 2; ++i)
      runs[i] = std::async(std::launch::async, [&, i] {
        const std::vector<std::string> argv = {DORVANE_PATH, "in.tif", "out.tif"};
        return slowed ? RunWithSlowCall("lseek", 5000, argv, "", dir / folders[i], 120)
                      : RunProgram(argv, "", dir / folders[i], 120);
      });
    for (auto& run : runs) {
      const ProcessResult r = run.get();
      EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    }
    const std::vector<unsigned char> written = FileBytes(dir / "shared/out.tif");
    EXPECT_TRUE(written == expected[0] || written == expected[1])
        << "the stack is neither run's: " << written.size() << " bytes";
    EXPECT_EQ(Names(dir / "shared", true), std::set<std::string>{"out.tif"});
  }
}

TEST_F(DorvaneOutputFile, OutputThatIsStandardOutputOrCannotHoldAStackIsRefusedBeforeReadingFaultMended)
{
  // Standard output is a file, the output name leads to it: the program's
  // own lines would be written over the stack.
  const std::string devStdout = fs::path("/dev/stdout").lexically_relative(dir / "");
  ASSERT_EQ(mkfifo((dir / "pipe.tif").c_str(), 0600), 0);
  struct Case
  {
    std::string output, why;
    bool redirected; // standard output goes to log.tif
  };
  const Case cases[] = {
      {"log.tif", "it is the file the program's own output goes to", true},
      {devStdout, "it is the file the program's own output goes to", true},
      {fs::path("/dev/null").lexically_relative(dir / ""),
       "it is a character device, which cannot hold a TIFF stack", false},
      {"pipe.tif", "it is a pipe, which cannot hold a TIFF stack", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::error_code ignored;
    fs::remove(dir / "log.tif", ignored);
    const std::vector<std::string> argv =
        c.redirected ? std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" in.tif \"$1\" > log.tif",
                                                DORVANE_PATH, c.output}
                     : std::vector<std::string>{DORVANE_PATH, "in.tif", c.output};
    const ProcessResult run = RunProgram(argv, "", dir / "", 60);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "The output file " + c.output + " cannot be written: " + c.why + ".\n");
    std::ifstream log(dir / "log.tif");
    const std::string printed = c.redirected ? std::string(std::istreambuf_iterator<char>(log), {})
                                             : run.out;
    const std::vector<std::string> lines = LinesOf(printed);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error writing file" + c.output);
    EXPECT_EQ(printed.find("Start to read tiff"), std::string::npos) << "the input was read";
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.tif"));
}

TEST_F(DorvaneOutputFile, OutputThatCouldOnlyFailAtTheEndIsRefusedBeforeReadingFaultMended)
{
  // A rename that the system would refuse after all the filtering: found
  // first, without touching an old file.
  fs::create_symlink("missing/out.tif", dir / "astray.tif");
  const std::string longName(256, 'n');
  struct Case
  {
    std::string output, why, chattr;
  };
  std::vector<Case> cases = {
      {"astray.tif", "it is a link into the folder " + (dir / "missing") + ", which does not exist",
       ""},
      {longName, "File name too long", ""},
  };
  if (geteuid() == 0) {
    cases.push_back({"appendonly.tif", "it is marked immutable or append-only", "+a"});
    cases.push_back({"immutable.tif", "it is marked immutable or append-only", "+i"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    if (!c.chattr.empty()) {
      std::ofstream(dir / c.output) << "old output\n";
      if (std::system(("chattr " + c.chattr + " " + (dir / c.output) + " 2>/dev/null").c_str()) != 0) {
        std::cout << "chattr " << c.chattr << " is not supported here; case skipped\n";
        continue;
      }
    }
    const ProcessResult run = RunDorvane({"in.tif", c.output}, dir / "");
    if (!c.chattr.empty())
      std::system(("chattr -a -i " + (dir / c.output)).c_str());
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "The output file " + c.output + " cannot be written: " + c.why + ".\n");
    EXPECT_EQ(LinesOf(run.out).back(), "Error writing file" + c.output);
    EXPECT_EQ(run.out.find("Start to read tiff"), std::string::npos) << "the input was read";
    if (!c.chattr.empty()) {
      std::ifstream old(dir / c.output);
      std::string text;
      std::getline(old, text);
      EXPECT_EQ(text, "old output");
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(Names(dir / "", true).count(longName), 0u);
}

TEST_F(DorvaneOutputFile, CheckLeavesNoFileOfItsOwnWhenNoFileCanBeRemovedFaultMended)
{
  // Every removal fails; the run ends after the check, on a missing input.
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const std::set<std::string> before = Names(dir / "", true);
  const std::vector<std::string> argv = {DORVANE_PATH, "missing.tif", "out.tif"};
  for (const char* call : {"unlink", "unlinkat"}) {
    SCOPED_TRACE(call);
    const ProcessResult run = RunWithFailingCall(call, 0, "EIO", argv, "", dir / "", 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Names(dir / "", true), before) << "a file was left behind";
  }
}

}  // namespace
