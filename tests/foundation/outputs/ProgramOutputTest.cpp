// The output rules as both programs live them, each case written once and
// run for Spindlow (its HOC file) and Dorvane (its TIFF stack): what is
// refused before any work and left untouched, what is written whole, and
// what is said. A program adapter knows how to run each program with an
// output name and what it answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AccessLists.h"
#include "InjectedFailure.h"
#include "NeuronCheck.h"
#include "FileContents.h"
#include "ScratchFolder.h"
#include "SpindlowRun.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// A user who owns neither the runner's files nor the shared folders.
constexpr uid_t kThirdUser = 65533;

// The program under test; an environment variable may name another build
// of it (an older one, to see a case fail there).
std::string ProgramPath(const char* variable, const char* built)
{
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? other : built;
}

class Program
{
public:
  virtual ~Program() = default;
  virtual const char* Name() const = 0;
  // Writes the program's input, in.tif, into the folder.
  virtual void MakeInput(const std::string& folder) = 0;
  // The command and the standard input of a run with the output `name`.
  virtual std::vector<std::string> Command(const std::string& name) const = 0;
  virtual std::string Dialogue(const std::string& name) const = 0;
  // What a refused output makes the program say and end with.
  virtual int RefusedStatus() const = 0;
  virtual std::string RefusalLine(const std::string& name, const std::string& reason) const = 0;
  // A line the program prints once it reads its input.
  virtual const char* ReadingLine() const = 0;
  // What the output holds ("a HOC file", "a TIFF stack").
  virtual const char* Content() const = 0;
  virtual const char* Extension() const = 0;
  // Shell redirections that close the standard descriptors it reads
  // nothing from.
  virtual const char* ClosedDescriptors() const = 0;

  // A run on the input that writes whole.<extension>, the result every
  // written output is compared with.
  void MakeReference(const std::string& folder)
  {
    const std::string name = std::string("whole") + Extension();
    const ProcessResult whole = RunProgram(Command(name), Dialogue(name), folder, 120);
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    wholeResult = FileText(folder + "/" + name);
    ASSERT_FALSE(wholeResult.empty());
  }
  // Whether the file at `path` is the whole result of a run on the input.
  void ExpectWholeResult(const std::string& path) const { EXPECT_EQ(FileText(path), wholeResult); }

private:
  std::string wholeResult;
};

class Spindlow : public Program
{
public:
  const char* Name() const override { return "Spindlow"; }
  void MakeInput(const std::string& folder) override
  {
    // A cell body with one straight dendrite: a trace takes a fraction of a
    // second.
    SwcMorphology tree;
    const int body = tree.Add(1, VoxelCentre(24), VoxelCentre(24), VoxelCentre(24), 6 * 0.36, -1);
    AddPointedTip(tree, body, {VoxelCentre(100), VoxelCentre(24), VoxelCentre(24)}, 2 * 0.36);
    cellBody = WriteTreeStack(tree, {110, 48, 48}, folder + "/in.tif", SampleMinRadiusInVoxels);
    MakeReference(folder);
    const NeuronReport neuron = CheckInNeuron(folder + "/whole.hoc", folder);
    EXPECT_TRUE(neuron.loaded && neuron.errors.empty()) << neuron.out << neuron.err;
  }
  std::vector<std::string> Command(const std::string&) const override
  {
    return {ProgramPath("SPINDLOW_UNDER_TEST", SPINDLOW_PATH)};
  }
  std::string Dialogue(const std::string& name) const override
  {
    return DialoguePass("in.tif", cellBody[0], cellBody[1], cellBody[2], name);
  }
  int RefusedStatus() const override { return 21; }
  std::string RefusalLine(const std::string& name, const std::string& reason) const override
  {
    return "The HOC file " + name + " cannot be written: " + reason + ".\n";
  }
  const char* ReadingLine() const override { return "Load Image File"; }
  const char* Content() const override { return "a HOC file"; }
  const char* Extension() const override { return ".hoc"; }
  // Its dialogue comes on standard input.
  const char* ClosedDescriptors() const override { return ">&- 2>&-"; }

private:
  std::array<int, 3> cellBody{};
};

class Dorvane : public Program
{
public:
  const char* Name() const override { return "Dorvane"; }
  void MakeInput(const std::string& folder) override
  {
    // A small grey stack of neurites with noise; one thread, so that every
    // run writes the same stack.
    const ProcessResult made =
        RunProgram({MAKE_NOISY_STACK_PATH, "clean.tif", "in.tif", "24", "20", "10", "20"}, "",
                   folder, 60);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    fs::remove(folder + "/clean.tif");
    setenv("OMP_NUM_THREADS", "1", 1);
    MakeReference(folder);
  }
  std::vector<std::string> Command(const std::string& name) const override
  {
    return {ProgramPath("DORVANE_UNDER_TEST", DORVANE_PATH), "in.tif", name};
  }
  std::string Dialogue(const std::string&) const override { return ""; }
  int RefusedStatus() const override { return 1; }
  std::string RefusalLine(const std::string& name, const std::string& reason) const override
  {
    return "The output file " + name + " cannot be written: " + reason + ".\n";
  }
  const char* ReadingLine() const override { return "Start to read tiff"; }
  const char* Content() const override { return "a TIFF stack"; }
  const char* Extension() const override { return ".tif"; }
  const char* ClosedDescriptors() const override { return "<&- 2>&-"; }
};

struct ProgramMaker
{
  const char* name;
  std::unique_ptr<Program> (*make)();
};

void PrintTo(const ProgramMaker& maker, std::ostream* out)
{
  *out << maker.name;
}

// Marks a file or folder immutable or append-only (chattr) and clears the
// mark at the end, so that the scratch folder can be removed.
class Mark
{
public:
  Mark(const std::string& path, const char* flag) : path(path), flag(flag)
  {
    marked = std::system(("chattr +" + this->flag + " '" + path + "' 2>/dev/null").c_str()) == 0;
  }
  ~Mark() { Clear(); }
  void Clear()
  {
    if (marked)
      std::system(("chattr -" + flag + " '" + path + "'").c_str());
    marked = false;
  }
  bool Marked() const { return marked; }

private:
  std::string path, flag;
  bool marked = false;
};

// A loop device over a scratch file of 4 MiB, detached at the end.
class LoopDevice
{
public:
  explicit LoopDevice(const std::string& backing) : backing(backing)
  {
    std::ofstream(backing, std::ios::binary) << std::string(4 << 20, 'L');
    FILE* attach = popen(("losetup --find --show '" + backing + "' 2>/dev/null").c_str(), "r");
    if (attach == nullptr)
      return;
    char line[256] = {};
    if (fgets(line, sizeof(line), attach) != nullptr)
      device = std::string(line).substr(0, std::string(line).find('\n'));
    if (pclose(attach) != 0)
      device.clear();
  }
  ~LoopDevice()
  {
    if (!device.empty())
      std::system(("losetup -d " + device).c_str());
  }
  const std::string& Device() const { return device; }
  // The device's first bytes as written, read through the device itself.
  std::string Start() const
  {
    std::ifstream in(device, std::ios::binary);
    std::string bytes(64, '\0');
    in.read(&bytes[0], 64);
    return bytes;
  }

private:
  std::string backing, device;
};

class ProgramOutput : public ::testing::TestWithParam<ProgramMaker>
{
protected:
  void SetUp() override
  {
    program = GetParam().make();
    // Readable by the other user some cases run the programs as.
    ASSERT_EQ(chmod(Path().c_str(), 0755), 0);
    program->MakeInput(Path());
  }

  // The scratch folder, without a final '/'.
  std::string Path() const
  {
    const std::string path = folder / "";
    return path.substr(0, path.size() - 1);
  }

  std::vector<std::string> Command(const std::string& name, uid_t runner = 0) const
  {
    std::vector<std::string> command = program->Command(name);
    if (runner != 0)
      command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(runner),
                                       "--regid=" + std::to_string(runner), "--clear-groups"});
    return command;
  }

  ProcessResult Run(const std::string& name, uid_t runner = 0) const
  {
    return RunProgram(Command(name, runner), program->Dialogue(name), Path(), 120);
  }

  // The run ended at the check: the refusal's line, the program's status,
  // and the input never read.
  void ExpectRefusedBeforeAnyWork(const ProcessResult& run, const std::string& name,
                                  const std::string& reason) const
  {
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, program->RefusedStatus()) << run.out << run.err;
    EXPECT_EQ(run.err, program->RefusalLine(name, reason));
    EXPECT_EQ(run.out.find(program->ReadingLine()), std::string::npos) << "the input was read";
  }

  // A run stopped after its check, as it first opens its input; `whilePaused`
  // runs meanwhile. The run fails the test when it never stopped there.
  ProcessResult RunPaused(const std::string& name, const std::function<void()>& whilePaused) const
  {
    bool paused = false;
    const ProcessResult run = RunPausedAtFirstOpen("in.tif", whilePaused, paused,
                                                   Command(name), program->Dialogue(name),
                                                   Path(), 120);
    EXPECT_TRUE(paused) << "the run never opened its input: " << run.out << run.err;
    return run;
  }

  void ExpectSuccess(const ProcessResult& run) const
  {
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
  }

  std::string Output() const { return std::string("out") + program->Extension(); }

  ScratchFolder folder;
  std::unique_ptr<Program> program;
};

TEST_P(ProgramOutput, BlockDeviceIsRefusedBeforeAnyWorkAndLeftUntouched)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "attaching a loop device needs a privileged runner";
  const LoopDevice loop(folder / "device.img");
  if (loop.Device().empty())
    GTEST_SKIP() << "losetup cannot attach a loop device here";
  const std::string before = loop.Start();
  // Named from the scratch folder: Dorvane takes a word that starts with
  // '/' for an option.
  const std::string name = fs::relative(loop.Device(), Path()).string();
  const ProcessResult run = Run(name);
  ExpectRefusedBeforeAnyWork(run, name,
                             std::string("it is a block device, which cannot hold ") +
                                 program->Content());
  EXPECT_EQ(loop.Start(), before) << "the device was written";
}

// Another user plants, in a sticky, world-writable folder, a link to the
// runner's file or folder: as the last part of the name, or as a folder on
// the way. Neither is followed, whatever fs.protected_symlinks says.
TEST_P(ProgramOutput, LinkPlantedByAnotherUserAnywhereOnTheWayIsRefusedBeforeAnyWork)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "planting another user's link, as the last part or as a folder on the way, "
                    "needs a root runner (lchown to uid 65534)";
  fs::create_directory(folder / "st");
  ASSERT_EQ(chmod((folder / "st").c_str(), 01777), 0);
  fs::create_directory(folder / "mine");
  const std::string victim = folder / "mine/victim";
  WriteFileText(victim, "years of work\n");
  struct Case
  {
    const char* planted; // the link, in st/
    std::string leadsTo;
    std::string name;    // the output name
  };
  for (const Case& c : {Case{"out", victim, "st/out"}, Case{"d", folder / "mine", "st/d/victim"}}) {
    SCOPED_TRACE(c.name);
    const std::string link = folder / "st/" + c.planted;
    ASSERT_EQ(symlink(c.leadsTo.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    const std::set<std::string> before = folder.Names();
    const ProcessResult run = Run(c.name);
    ExpectRefusedBeforeAnyWork(run, c.name,
                               "it is a link of another user (uid 65534) in the sticky, "
                               "world-writable folder " + Path() + "/st, which is not followed");
    EXPECT_EQ(FileText(victim), "years of work\n");
    EXPECT_EQ(folder.Names(), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "mine"), {}), 1);
  }
}

// In a sticky, world-writable folder that another user owns, that owner's
// link is followed, as the last part or as a folder on the way; a third
// user's link is not.
TEST_P(ProgramOutput, LinkOfTheStickyFoldersOwnerIsFollowedAndAThirdUsersIsNot)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "a sticky folder of another user and links of two users need a root runner "
                    "(chown, lchown)";
  fs::create_directory(folder / "theirs");
  ASSERT_EQ(chown((folder / "theirs").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((folder / "theirs").c_str(), 01777), 0);
  fs::create_directory(folder / "mine");
  const std::string victim = folder / ("mine/" + Output());
  struct Case
  {
    uid_t linkOwner;
    std::string planted; // the link, in theirs/
    std::string leadsTo;
    std::string name;    // the output name
  };
  const Case cases[] = {
      {kNobody, Output(), victim, "theirs/" + Output()},
      {kNobody, "d", folder / "mine", "theirs/d/" + Output()},
      {kThirdUser, Output(), victim, "theirs/" + Output()},
      {kThirdUser, "d", folder / "mine", "theirs/d/" + Output()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " of uid " + std::to_string(c.linkOwner));
    WriteFileText(victim, "years of work\n");
    const std::string link = folder / "theirs/" + c.planted;
    ASSERT_EQ(symlink(c.leadsTo.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const ProcessResult run = Run(c.name);
    if (c.linkOwner == kNobody) {
      ExpectSuccess(run);
      program->ExpectWholeResult(victim);
    } else {
      ExpectRefusedBeforeAnyWork(run, c.name,
                                 "it is a link of another user (uid 65533) in the sticky, "
                                 "world-writable folder " + Path() + "/theirs, which is not followed");
      EXPECT_EQ(FileText(victim), "years of work\n");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "mine"), {}), 1);
    fs::remove(link);
  }
}

// Root writes st/d/out, where st is sticky and world-writable and d another
// user's folder; after the check that user swaps d for a link to a folder
// only root may enter. The output is written in the folder that was
// checked, and nothing through the link.
TEST_P(ProgramOutput, FolderOnTheWaySwappedForALinkDuringTheRunIsNotWrittenThrough)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "another user's folder in a sticky folder and a folder only root may enter "
                    "need a root runner";
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  fs::create_directory(folder / "st");
  ASSERT_EQ(chmod((folder / "st").c_str(), 01777), 0);
  fs::create_directory(folder / "st/d");
  ASSERT_EQ(chown((folder / "st/d").c_str(), kNobody, kNobody), 0);
  fs::create_directory(folder / "vault");
  ASSERT_EQ(chmod((folder / "vault").c_str(), 0700), 0);
  const std::string roots = folder / ("vault/" + Output());
  WriteFileText(roots, "root's file\n");
  const std::string link = folder / "st/d";
  const ProcessResult run = RunPaused("st/d/" + Output(), [&] {
    fs::rename(folder / "st/d", folder / "st/d.old");
    EXPECT_EQ(symlink((folder / "vault").c_str(), link.c_str()), 0);
    EXPECT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
  });
  ExpectSuccess(run);
  EXPECT_EQ(FileText(roots), "root's file\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "vault"), {}), 1);
  program->ExpectWholeResult(folder / ("st/d.old/" + Output()));
}

// The old output is moved aside after the check (kept as a backup): the
// name is free, and the output is made there as a new file.
TEST_P(ProgramOutput, OldOutputMovedAsideDuringTheRunLeavesANewFileUnderTheName)
{
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const std::string path = folder / Output();
  WriteFileText(path, "the old output\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const int ordinary = open((folder / "ordinary").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(ordinary, 0);
  close(ordinary);
  const ProcessResult run =
      RunPaused(Output(), [&] { fs::rename(path, path + ".bak"); });
  ExpectSuccess(run);
  program->ExpectWholeResult(path);
  struct stat made, expected;
  ASSERT_EQ(::stat(path.c_str(), &made), 0);
  ASSERT_EQ(::stat((folder / "ordinary").c_str(), &expected), 0);
  EXPECT_EQ(made.st_mode & 07777, expected.st_mode & 07777);
  EXPECT_EQ(FileText(path + ".bak"), "the old output\n");
}

// Another user's file in a sticky folder is not replaced, by root neither
// (as the kernel's protected_regular rule has it), unless it belongs to the
// folder's owner.
TEST_P(ProgramOutput, AnotherUsersFileInAStickyFolderIsRefusedForRootTooUnlessTheFolderIsTheirs)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "another user's file and folder need a root runner (chown), and the case is "
                    "root's";
  struct Case
  {
    const char* folder;
    uid_t folderOwner;
    bool refused;
  };
  for (const Case& c : {Case{"st", 0, true}, Case{"theirs", kNobody, false}}) {
    SCOPED_TRACE(c.folder);
    fs::create_directory(folder / c.folder);
    ASSERT_EQ(chown((folder / c.folder).c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod((folder / c.folder).c_str(), 01777), 0);
    const std::string name = c.folder + ("/" + Output());
    const std::string planted = folder / name;
    WriteFileText(planted, "planted\n");
    ASSERT_EQ(chown(planted.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
    const ProcessResult run = Run(name);
    if (c.refused) {
      ExpectRefusedBeforeAnyWork(run, name,
                                 "it belongs to another user in the sticky folder " + Path() + "/" +
                                     c.folder);
      EXPECT_EQ(FileText(planted), "planted\n");
      EXPECT_EQ(std::distance(fs::directory_iterator(folder / c.folder), {}), 1);
    } else {
      ExpectSuccess(run);
      program->ExpectWholeResult(planted);
    }
    struct stat made;
    ASSERT_EQ(::stat(planted.c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, kNobody);
    EXPECT_EQ(made.st_mode & 07777, 0666u);
  }
}

// An append-only mark on the output's folder or on the old output forbids
// the rename that would commit it. It is found before any work, also where
// the runner may not read the folder or the file, and nothing is left.
TEST_P(ProgramOutput, AppendOnlyMarkIsFoundBeforeAnyWorkWithoutReadAccess)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "chattr and another runner need a privileged runner";
  fs::create_directory(folder / "ao");
  fs::create_symlink("ao/new" + std::string(program->Extension()), folder / "linked");
  fs::create_directory(folder / "unreadable");
  ASSERT_EQ(chmod((folder / "unreadable").c_str(), 0733), 0);
  fs::create_directory(folder / "own");
  ASSERT_EQ(chown((folder / "own").c_str(), kNobody, kNobody), 0);
  const std::string own = folder / "own/out";
  WriteFileText(own, "the old output\n");
  ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(own.c_str(), 0200), 0);

  Mark aoMark(folder / "ao", "a"), unreadableMark(folder / "unreadable", "a"), ownMark(own, "a");
  if (!aoMark.Marked() || !unreadableMark.Marked() || !ownMark.Marked())
    GTEST_SKIP() << "the file system here has no append-only mark (chattr +a)";
  const std::set<std::string> before = folder.Names();
  struct Case
  {
    std::string name;
    uid_t runner;
    std::string reason;
  };
  const std::string markedFolder = " is marked immutable or append-only";
  for (const Case& c : {Case{"ao/new.out", 0, "its folder " + Path() + "/ao" + markedFolder},
                        Case{"linked", 0, "its folder " + Path() + "/ao" + markedFolder},
                        Case{"unreadable/new.out", kNobody,
                             "its folder " + Path() + "/unreadable" + markedFolder},
                        Case{"own/out", kNobody, "it is marked immutable or append-only"}}) {
    SCOPED_TRACE(c.name);
    ExpectRefusedBeforeAnyWork(Run(c.name, c.runner), c.name, c.reason);
  }
  aoMark.Clear();
  unreadableMark.Clear();
  ownMark.Clear();
  EXPECT_TRUE(fs::is_empty(folder / "ao"));
  EXPECT_TRUE(fs::is_empty(folder / "unreadable"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "own"), {}), 1);
  EXPECT_EQ(FileText(own), "the old output\n");
  EXPECT_EQ(folder.Names(), before);
}

// A folder the runner may write but not read (0733) cannot be synced after
// the rename; the output is written whole all the same.
TEST_P(ProgramOutput, FolderTheRunnerCannotReadIsWrittenWithoutItsSync)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "another runner needs a privileged runner";
  fs::create_directory(folder / "dropbox");
  ASSERT_EQ(chmod((folder / "dropbox").c_str(), 0733), 0);
  const std::string name = "dropbox/" + Output();
  const ProcessResult run = Run(name, kNobody);
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  program->ExpectWholeResult(folder / name);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "dropbox"), {}), 1);
}

TEST_P(ProgramOutput, FolderIsSyncedAfterTheRenameBeforeSuccess)
{
  // After a power cut, a rename that was never synced may be undone.
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  const std::vector<std::string> calls = TraceSystemCalls(
      "renameat,fsync", Command(Output()), program->Dialogue(Output()), Path());
  std::size_t renamed = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].find("renameat(") != std::string::npos && CallNamesFile(calls[i], Output()))
      renamed = i;
  ASSERT_LT(renamed, calls.size()) << "no rename to " << Output();
  bool synced = false;
  for (std::size_t i = renamed + 1; i < calls.size(); ++i)
    synced = synced || (calls[i].find("fsync(") != std::string::npos &&
                        calls[i].find("<" + Path() + ">") != std::string::npos &&
                        calls[i].find("= 0") != std::string::npos);
  EXPECT_TRUE(synced) << "the folder was not synced after the rename";
}

TEST_P(ProgramOutput, ReplacedOutputKeepsItsPermissionBitsAndOwner)
{
  const bool privileged = geteuid() == 0;
  struct Case
  {
    const char* name;
    const char* file; // what the name leads to
    mode_t mode;
    bool otherUser;
  };
  fs::create_symlink("linked", folder / "link");
  for (const Case& c : {Case{"private", "private", 0600, privileged},
                        Case{"group", "group", 0640, false}, Case{"link", "linked", 0604, false}}) {
    SCOPED_TRACE(c.name);
    const std::string file = folder / c.file;
    WriteFileText(file, "the old output\n");
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.otherUser) {
      ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    const ProcessResult run = Run(c.name);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    program->ExpectWholeResult(file);
    struct stat made;
    ASSERT_EQ(::stat(file.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.mode);
    if (c.otherUser) {
      EXPECT_EQ(made.st_uid, kNobody);
      EXPECT_EQ(made.st_gid, kNobody);
    }
  }
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
}

TEST_P(ProgramOutput, ModeThatCannotBeSetIsSaidWithTheModeTheFileGot)
{
  std::string why;
  if (!StraceCanInject(why))
    GTEST_SKIP() << why;
  WriteFileText(folder / Output(), "the old output\n");
  ASSERT_EQ(chmod((folder / Output()).c_str(), 0644), 0);
  const ProcessResult run = RunWithFailingCall("fchmod", 0, "EIO", Command(Output()),
                                               program->Dialogue(Output()), Path(), 120);
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  program->ExpectWholeResult(folder / Output());
  struct stat made;
  ASSERT_EQ(::stat((folder / Output()).c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0600u);
  EXPECT_NE(run.err.find("The output file " + Output() +
                         " could not get mode 0644: Input/output error; it has mode 0600.\n"),
            std::string::npos)
      << run.err;
}

// A replaced file keeps its access list. Where the list cannot be set, the
// run says so and the file is no wider than the old one: the owning group
// gets what it could do (its entry within the mask), and the entries the
// folder's default list gave the new file are removed (where they cannot
// be, the mask gives them nothing). Where the old list cannot be read, only
// the owner keeps access. Each case writes in a folder
// of its own, which may have a default list.
TEST_P(ProgramOutput, ReplacedFileKeepsItsAccessListOrIsNoWiderThanTheOld)
{
  constexpr const char* kNamedUser = "u::rw-,u:nobody:rw-,g::---,m::rw-,o::---";
  constexpr const char* kFolderDefault = "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::---";
  constexpr const char* kListSet = "fsetxattr";
  constexpr const char* kListRead = "getxattr,fgetxattr";
  struct Case
  {
    const char* what;
    const char* oldList;    // of the replaced file, nullptr for none
    mode_t oldMode;         // without a list
    const char* folderList; // the folder's default list, nullptr for none
    const char* failing;    // the calls that fail, nullptr for none
    const char* error;
    const char* list;       // what the new file must have
    mode_t mode;
    std::string err;        // after "The output file <name> "
  };
  const Case cases[] = {
      {"the list is set", kNamedUser, 0, nullptr, nullptr, nullptr,
       "user::rw-,user:nobody:rw-,group::---,mask::rw-,other::---", 0660, ""},
      {"set: EPERM", kNamedUser, 0, nullptr, kListSet, "EPERM", "user::rw-,group::---,other::---",
       0600,
       "could not keep its access list: Operation not permitted; it has mode 0600 and no access "
       "list.\n"},
      {"set: EOPNOTSUPP", kNamedUser, 0, nullptr, kListSet, "EOPNOTSUPP",
       "user::rw-,group::---,other::---", 0600,
       "could not keep its access list: Operation not supported; it has mode 0600 and no access "
       "list.\n"},
      {"set: EIO, the group entry wider than the mask",
       "u::rw-,u:nobody:r--,g::rwx,m::r--,o::---", 0, nullptr, kListSet, "EIO",
       "user::rw-,group::r--,other::---", 0640,
       "could not keep its access list: Input/output error; it has mode 0640 and no access "
       "list.\n"},
      {"set: EIO, no old list, entries from the folder's default list", nullptr, 0640,
       kFolderDefault, kListSet, "EIO", "user::rw-,group::r--,other::---", 0640,
       "could not keep its access list: Input/output error; it has mode 0640 and no access "
       "list.\n"},
      {"set and removal: EIO, entries from the folder's default list", nullptr, 0640,
       kFolderDefault, "fsetxattr,fremovexattr", "EIO",
       "user::rw-,user:nobody:rwx,group::r-x,mask::---,other::---", 0600,
       "could not keep its access list: Input/output error; it has mode 0600 and entries from "
       "its folder's default list, masked to nothing.\n"},
      {"read: EIO", kNamedUser, 0, nullptr, kListRead, "EIO", "user::rw-,group::---,other::---",
       0600,
       "could not read the access list of the old file: Input/output error; it has mode 0600 "
       "and no access list.\n"},
      {"read: ENOMEM, no old list, entries from the folder's default list", nullptr, 0644,
       kFolderDefault, kListRead, "ENOMEM", "user::rw-,group::---,other::---", 0600,
       "could not read the access list of the old file: Cannot allocate memory; it has mode "
       "0600 and no access list.\n"},
  };
  std::string why;
  const bool canInject = StraceCanInject(why);
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string subfolder = "acl" + std::to_string(number++);
    fs::create_directory(folder / subfolder);
    const std::string name = subfolder + "/" + Output();
    const std::string path = folder / name;
    WriteFileText(path, "the old output\n");
    ASSERT_EQ(chmod(path.c_str(), c.oldList == nullptr ? c.oldMode : 0600), 0);
    if (c.oldList != nullptr) {
      const int error = SetList(path, c.oldList);
      if (error == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system has no access lists";
      ASSERT_EQ(error, 0) << std::strerror(error);
    }
    if (c.folderList != nullptr) {
      ASSERT_EQ(SetList(folder / subfolder, c.folderList, ACL_TYPE_DEFAULT), 0);
    }
    ProcessResult run;
    if (c.failing == nullptr) {
      run = Run(name);
    } else if (!canInject) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << why << std::endl;
      continue;
    } else {
      run = RunWithFailingCall(c.failing, 0, c.error, Command(name), program->Dialogue(name),
                               Path(), 120);
    }
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, c.err.empty() ? "" : "The output file " + name + " " + c.err);
    program->ExpectWholeResult(path);
    EXPECT_EQ(ListText(path), c.list);
    struct stat made;
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.mode);
  }
}

// The old list is read from the file itself where the runner may read it,
// so a run without /proc (a chroot, a minimal sandbox) keeps it; a file
// the runner may not read (its own file without read bits) keeps it too.
TEST_P(ProgramOutput, AccessListIsKeptWithoutProcAndWithoutReadAccess)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "hiding /proc (unshare -m) and another runner need a privileged runner";
  const std::vector<std::string> hidingProc = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                               "mount -t tmpfs none /proc && exec \"$@\"", "sh"};
  std::string cannotHide;
#if defined(__SANITIZE_ADDRESS__)
  cannotHide = "the address sanitizer's runtime cannot start without /proc";
#endif
  std::vector<std::string> probe = hidingProc;
  probe.push_back("/bin/true");
  const ProcessResult hidden = RunProgram(probe, "", Path(), 30);
  if (!hidden.exited || hidden.status != 0)
    cannotHide = "/proc cannot be hidden here (unshare -m, mount): " + hidden.err;
  struct Case
  {
    const char* what;
    const char* list; // of the old file, kept by the new one
    uid_t runner;
    bool withoutProc;
  };
  const Case cases[] = {
      {"without /proc", "u::rw-,u:nobody:rw-,g::---,m::rw-,o::---", 0, true},
      {"without read access", "u::-w-,u:root:r--,g::---,m::r--,o::---", kNobody, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.withoutProc && !cannotHide.empty()) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << cannotHide << std::endl;
      continue;
    }
    const std::string subfolder = c.withoutProc ? "noproc" : "unreadable";
    fs::create_directory(folder / subfolder);
    ASSERT_EQ(chown((folder / subfolder).c_str(), c.runner, c.runner), 0);
    const std::string name = subfolder + "/" + Output();
    const std::string path = folder / name;
    WriteFileText(path, "the old output\n");
    ASSERT_EQ(chown(path.c_str(), c.runner, c.runner), 0);
    const int error = SetList(path, c.list);
    if (error == ENOTSUP)
      GTEST_SKIP() << "the temporary folder's file system has no access lists";
    ASSERT_EQ(error, 0) << std::strerror(error);
    const std::string before = ListText(path);
    std::vector<std::string> command = Command(name, c.runner);
    if (c.withoutProc)
      command.insert(command.begin(), hidingProc.begin(), hidingProc.end());
    const ProcessResult run = RunProgram(command, program->Dialogue(name), Path(), 120);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    program->ExpectWholeResult(path);
    EXPECT_EQ(ListText(path), before);
  }
}

// The runner replaces its own file of a group it is not in: the new file
// gets the runner's group, which may do no more than others could, and the
// run says that only the group was not kept.
TEST_P(ProgramOutput, GroupThatCannotBeKeptMayDoNoMoreThanOthers)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "a file of a group its owner is not in needs a privileged runner to make";
  constexpr gid_t kOtherGroup = 100;
  struct Case
  {
    mode_t oldMode;
    mode_t mode;
  };
  for (const Case& c : {Case{0640, 0600}, Case{0674, 0644}, Case{0604, 0604}}) {
    SCOPED_TRACE(c.oldMode);
    const std::string subfolder = "nobody" + std::to_string(c.oldMode);
    fs::create_directory(folder / subfolder);
    ASSERT_EQ(chown((folder / subfolder).c_str(), kNobody, kNobody), 0);
    const std::string name = subfolder + "/" + Output();
    const std::string path = folder / name;
    WriteFileText(path, "the old output\n");
    ASSERT_EQ(chown(path.c_str(), kNobody, kOtherGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), c.oldMode), 0);
    const ProcessResult run = Run(name, kNobody);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    program->ExpectWholeResult(path);
    struct stat made;
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.mode);
    EXPECT_EQ(made.st_uid, kNobody);
    EXPECT_EQ(made.st_gid, kNobody);
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(c.mode));
    EXPECT_EQ(run.err, "The output file " + name +
                           " could not keep its group (uid 65534, gid 100): Operation not "
                           "permitted; it belongs to uid 65534, gid 65534, with mode " +
                           mode + " (its group may do no more than others).\n");
  }
}

// Started with standard descriptors closed (those the program does not read
// its input from), as another user replacing root's file, so that a message
// is printed while the output is open: the output is written whole, with
// nothing of the message in it.
TEST_P(ProgramOutput, ClosedStandardDescriptorsNeverReachTheOutput)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "replacing root's file as another user needs a privileged runner";
  fs::create_directory(folder / "shared");
  ASSERT_EQ(chmod((folder / "shared").c_str(), 0777), 0);
  const std::string name = "shared/" + Output();
  WriteFileText(folder / name, "the old output\n");
  ASSERT_EQ(chmod((folder / name).c_str(), 0666), 0);
  std::vector<std::string> command = {"/bin/sh", "-c",
                                      std::string("exec \"$@\" ") + program->ClosedDescriptors(),
                                      "sh"};
  const std::vector<std::string> runner = Command(name, kNobody);
  command.insert(command.end(), runner.begin(), runner.end());
  const ProcessResult run = RunProgram(command, program->Dialogue(name), Path(), 120);
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  program->ExpectWholeResult(folder / name);
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ProgramOutput,
    ::testing::Values(
        ProgramMaker{"Spindlow", [] { return std::unique_ptr<Program>(new Spindlow); }},
        ProgramMaker{"Dorvane", [] { return std::unique_ptr<Program>(new Dorvane); }}),
    [](const ::testing::TestParamInfo<ProgramMaker>& info) { return info.param.name; });
} // namespace
