// Both programs replacing an output file that has an access list (mode 0600
// with user:nobody:rw, so that `ls` shows -rw-rw----+ and the list's group
// entry is ---): the new file keeps the list, or, where it cannot be set,
// says so and gives the owning group its entry, not the list's mask.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AccessLists.h"
#include "InjectedFailure.h"
#include "NeuronCheck.h"
#include "SpindlowRun.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
namespace fs = std::filesystem;

constexpr const char* kOldList = "u::rw-,u:nobody:rw-,g::---,m::rw-,o::---";
constexpr const char* kOldListText = "user::rw-,user:nobody:rw-,group::---,mask::rw-,other::---";

mode_t PermissionBits(const fs::path& path)
{
  struct stat status = {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct Program
{
  const char* name;
  bool isDorvane; // Dorvane filters in.tif into a TIFF stack; Spindlow traces it into HOC text
};

void PrintTo(const Program& p, std::ostream* out)
{
  *out << p.name;
}

class OutputAccessList : public ::testing::TestWithParam<Program>
{
protected:
  // A cell body with one straight dendrite in a small binary stack, which
  // Dorvane filters as any 8-bit stack; the whole output of an unhindered
  // run is what every run must leave.
  void SetUp() override
  {
    setenv("OMP_NUM_THREADS", "2", 1);
    SwcMorphology tree;
    const int body = tree.Add(1, VoxelCentre(24), VoxelCentre(24), VoxelCentre(24), 6 * 0.36, -1);
    AddPointedTip(tree, body, {VoxelCentre(100), VoxelCentre(24), VoxelCentre(24)}, 2 * 0.36);
    cellBody = WriteTreeStack(tree, {110, 48, 48}, dir.Path() / "in.tif", SampleMinRadiusInVoxels);
    const ProcessResult whole = RunProgram(Argv(), Input(), dir.Path(), 120);
    ASSERT_TRUE(whole.exited && whole.status == 0) << whole.out << whole.err;
    wholeOutput = FileText(dir.Path() / "out.hoc");
    ASSERT_FALSE(wholeOutput.empty());
    if (!GetParam().isDorvane)
    {
      const NeuronReport report = CheckInNeuron(dir.Path() / "out.hoc", dir.Path());
      EXPECT_TRUE(report.loaded && report.errors.empty()) << report.out << report.err;
    }
  }

  std::vector<std::string> Argv() const
  {
    if (GetParam().isDorvane)
      return {DORVANE_PATH, "in.tif", "out.hoc"};
    return {SPINDLOW_PATH};
  }

  std::string Input() const
  {
    if (GetParam().isDorvane)
      return "";
    return DialoguePass("in.tif", cellBody[0], cellBody[1], cellBody[2], "out.hoc");
  }

  ScratchFolder dir;
  std::array<int, 3> cellBody{};
  std::string wholeOutput;
};

TEST_P(OutputAccessList, ReplacedFileKeepsItsListOrIsNoWiderThanTheOldFaultMended)
{
  struct Case
  {
    const char* what;
    const char* failure; // errno name of the failing list set, nullptr for none
    const char* list;    // what the new file must have
    mode_t mode;
    std::string err;
  };
  const Case cases[] = {
      {"the list is set", nullptr, kOldListText, 0660, ""},
      {"the list cannot be set: Operation not permitted", "EPERM",
       "user::rw-,group::---,other::---", 0600,
       "The output file out.hoc could not keep its access list: Operation not permitted; it has "
       "mode 0600.\n"},
      {"the list cannot be set: not supported", "EOPNOTSUPP", "user::rw-,group::---,other::---",
       0600,
       "The output file out.hoc could not keep its access list: Operation not supported; it has "
       "mode 0600.\n"},
  };
  std::string why;
  const bool canInject = StraceCanInject(why);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::ofstream(dir.Path() / "out.hoc") << "old output\n";
    ASSERT_EQ(chmod((dir.Path() / "out.hoc").c_str(), 0600), 0);
    const int error = SetList(dir.Path() / "out.hoc", kOldList);
    if (error == ENOTSUP)
      GTEST_SKIP() << "the temporary folder's file system has no access lists";
    ASSERT_EQ(error, 0) << std::strerror(error);
    ASSERT_EQ(ListText(dir.Path() / "out.hoc"), kOldListText);
    ProcessResult run;
    if (c.failure == nullptr)
    {
      run = RunProgram(Argv(), Input(), dir.Path(), 120);
    }
    else
    {
      if (!canInject)
      {
        std::cout << "[  SKIPPED ] " << c.what << ": " << why << std::endl;
        continue;
      }
      run = RunWithFailingCall("fsetxattr", 0, c.failure, Argv(), Input(), dir.Path(), 120);
    }
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(FileText(dir.Path() / "out.hoc"), wholeOutput);
    EXPECT_EQ(ListText(dir.Path() / "out.hoc"), c.list);
    EXPECT_EQ(PermissionBits(dir.Path() / "out.hoc"), c.mode);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, OutputAccessList,
                         ::testing::Values(Program{"Spindlow", false}, Program{"Dorvane", true}),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
