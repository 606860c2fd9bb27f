// Dorvane's output file: it appears under its name only when complete, and
// an output that cannot be written is found before any filtering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DorvaneRun.h"
#include "TiffTestSupport.h"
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
    ASSERT_TRUE(WriteGreyStack(dir.File("in.tif"), noisy, COMPRESSION_NONE));
  }

  ScratchDirectory dir;
};

TEST_F(DorvaneOutputFile, FullDiskOrKilledWriteLeavesTheOldStackOrNoneFaultMended)
{
  // The whole stack of an unhindered run; it is also the old file that the
  // hindered runs must leave intact.
  const ProcessResult whole = RunDorvane({"in.tif", "whole.tif"}, dir.File(""));
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.out << whole.err;
  const StackFacts facts = ReadStackFacts(dir.File("whole.tif"));
  ASSERT_EQ(facts.result, 0);
  EXPECT_EQ(facts.size[2], 10);
  const std::vector<unsigned char> wholeBytes = FileBytes(dir.File("whole.tif"));
  std::ofstream(dir.File("ordinary")).flush();
  EXPECT_EQ(PermissionBits(dir.File("whole.tif")), PermissionBits(dir.File("ordinary")))
      << "the stack must get the mode of an ordinarily created file";

  // The cap stops the stack in mid-write but leaves room for the program's
  // printed lines, which are captured in files too.
  const long long cap = static_cast<long long>(whole.out.size() + wholeBytes.size()) / 2;
  ASSERT_GT(cap, static_cast<long long>(whole.out.size() + whole.err.size()));
  ASSERT_LT(cap, static_cast<long long>(wholeBytes.size()));
  const std::set<std::string> before = Names(dir.File(""), true);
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
      fs::copy_file(dir.File("whole.tif"), dir.File("out.tif"));
      expected.insert("out.tif");
    }
    const ProcessResult run =
        RunDorvane({"in.tif", "out.tif"}, dir.File(""), 2, 120, FileSizeLimit{cap, c.killed});
    if (c.killed) {
      EXPECT_EQ(run.signal, SIGXFSZ) << run.out << run.err;
      // A killed writer cannot remove its temporary file, but that one is hidden.
      std::set<std::string> visible;
      for (const std::string& name : expected)
        if (name[0] != '.')
          visible.insert(name);
      EXPECT_EQ(Names(dir.File(""), false), visible);
    } else {
      ASSERT_TRUE(run.exited) << run.out << run.err;
      EXPECT_EQ(run.status, 1);
      const std::vector<std::string> lines = LinesOf(run.out);
      ASSERT_GE(lines.size(), 2u) << run.out;
      const std::vector<std::string> last = {"Unable to write TIFF - file!",
                                             "Error writing fileout.tif"};
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), last);
      EXPECT_EQ(Names(dir.File(""), true), expected) << "no temporary file may stay behind";
    }
    if (c.old) {
      const std::vector<unsigned char> kept = FileBytes(dir.File("out.tif"));
      EXPECT_TRUE(kept == wholeBytes) << "the old stack was not kept intact: " << kept.size()
                                      << " bytes of " << wholeBytes.size();
    } else {
      EXPECT_FALSE(fs::exists(dir.File("out.tif"))) << "a short stack was left";
    }
    for (const std::string& name : Names(dir.File(""), true))
      if (before.count(name) == 0)
        fs::remove(dir.File(name));
  }
}

TEST_F(DorvaneOutputFile, OutputCheckBeforeReadingLeavesNoFileAndKeepsAnOldOutputWhenTheInputFails)
{
  // The check of the output runs before the input is read; when the read
  // then fails, nothing of the check may remain and an old output stays.
  std::ofstream(dir.File("old.tif")) << "old output\n";
  const std::set<std::string> before = Names(dir.File(""), true);
  for (const char* output : {"new.tif", "old.tif"}) {
    SCOPED_TRACE(output);
    const ProcessResult run = RunDorvane({"missing.tif", output}, dir.File(""));
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LinesOf(run.out).back(), "Error loading file missing.tif") << run.out;
    EXPECT_EQ(Names(dir.File(""), true), before);
    std::ifstream old(dir.File("old.tif"));
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "old output");
  }
}
}  // namespace
