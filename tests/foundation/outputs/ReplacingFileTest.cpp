// An output written through ReplacingFile is under its name whole or not at
// all: the old file stays until Commit, and nothing else stays behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileContents.h"
#include "ScratchFolder.h"
#include "foundation/outputs/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;

// Returns only the error number from CheckOutput under default OutputRules. The tests expect 0
// where the output may be made and an errno value such as ENOENT or EPERM where it may not.
int CheckError(const char* name)
{
  return CheckOutput(OutputTarget{name}, OutputRules()).error;
}

// Returns the text explanation from CheckOutput. The tests compare it with a system error message
// or with a sentence that names the folder at fault.
std::string CheckReason(const char* name)
{
  return CheckOutput(OutputTarget{name}, OutputRules()).reason;
}

// Issues a single write on the descriptor. It is true only when that one call takes every byte, so
// a short write counts as failure and nothing is retried.
bool WriteAll(const ReplacingFile& file, const std::string& text)
{
  return write(file.Descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// One output name to try. `what` labels the trace, `name` is relative to the scratch folder, and
// `old` says whether a file already sits under that name.
struct OutputCase
{
  const char* what;
  std::string name;
  bool old;
};

// The 255-character name is accepted here, while the check test expects ENAMETOOLONG for a
// 256-character one. Whatever else the output goes through before it lands must fit the same
// limit.
const std::vector<OutputCase> kOutputs = {
    {"a new file", "out.dat", false},
    {"over an old file", "out.dat", true},
    {"a name of the longest length a folder allows", std::string(255, 'n'), false},
};

TEST(ReplacingFile, NameHoldsTheOldFileUntilCommitAndTheWholeNewOneAfter)
{
  for (const OutputCase& c : kOutputs) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string path = folder / c.name;
    if (c.old)
      WriteFileText(path, "old text\n");
    {
      ReplacingFile file(OutputTarget{path.c_str()});
      ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
      ASSERT_TRUE(WriteAll(file, "new text, longer than the old one\n"));
      // Before Commit the name must still show what was there: the old text, or no file at all. So
      // the written bytes must be going somewhere other than the name itself.
      if (c.old) {
        EXPECT_EQ(FileText(path), "old text\n");
      } else {
        EXPECT_FALSE(fs::exists(path));
      }
      EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(FileText(path), "new text, longer than the old one\n");
    // Only the one name remains. Whatever held the bytes before Commit has been moved onto the
    // name, not left beside it.
    EXPECT_EQ(folder.Names(), std::set<std::string>{c.name});
  }
}

TEST(ReplacingFile, WithoutCommitTheOldFileOrNoneStaysAndNothingElse)
{
  for (const OutputCase& c : kOutputs) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string path = folder / c.name;
    if (c.old)
      WriteFileText(path, "old text\n");
    // Taken after the old file is written, so an empty set and a one-name set are both valid
    // baselines.
    const std::set<std::string> before = folder.Names();
    {
      ReplacingFile file(OutputTarget{path.c_str()});
      ASSERT_TRUE(file.IsOpen());
      ASSERT_TRUE(WriteAll(file, "cut"));
    }
    // Leaving scope without Commit must remove whatever was written to and restore the folder
    // exactly. The partial text "cut" must never appear under the name.
    EXPECT_EQ(folder.Names(), before);
    if (c.old) {
      EXPECT_EQ(FileText(path), "old text\n");
    }
  }
}

TEST(ReplacingFile, NewFileHasTheModeOfAnOrdinarilyCreatedOne)
{
  // umask returns the previous mask, which is restored after the loop.
  const mode_t saved = umask(0);
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
    SCOPED_TRACE(mask);
    umask(mask);
    ScratchFolder folder;
    // The reference file is made the ordinary way with 0666 less the current umask. For mask 027
    // that is 0666 & ~027 = 0640, and the file made through ReplacingFile must match it.
    const int ordinary = open((folder / "ordinary").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(ordinary, 0);
    close(ordinary);
    ReplacingFile file(OutputTarget{(folder / "out.dat").c_str()});
    // Committing with nothing written still has to create the file, empty, so its mode can be
    // compared.
    ASSERT_TRUE(file.Commit());
    struct stat made, expected;
    ASSERT_EQ(stat((folder / "out.dat").c_str(), &made), 0);
    ASSERT_EQ(stat((folder / "ordinary").c_str(), &expected), 0);
    EXPECT_EQ(made.st_mode & 07777, expected.st_mode & 07777);
  }
  umask(saved);
}

TEST(ReplacingFile, PipesAreWrittenInPlaceNotReplaced)
{
  // Renaming over it would replace the pipe itself (and over a device such
  // as /dev/null, the device).
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("pipe", (folder / "link to pipe").c_str()), 0);
  for (const char* name : {"pipe", "link to pipe"}) {
    SCOPED_TRACE(name);
    // Read and write: a pipe opened so does not wait for a reader.
    ReplacingFile file(OutputTarget{(folder / name).c_str()}, O_RDWR);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file, "through\n"));
    EXPECT_TRUE(file.Commit());
  }
  // symlink_status does not follow links, so this checks that the name "pipe" is still the FIFO
  // itself and was not renamed over.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "pipe")));
  EXPECT_TRUE(fs::is_symlink(folder / "link to pipe"));
  // Exactly the two original names remain after writing through both.
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"link to pipe", "pipe"}));
}

// Returns 0 when stat fails, for instance when the linked file does not exist yet. A fresh file
// therefore compares unequal to an absent one.
ino_t Inode(const std::string& path)
{
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Where a link leads: the text of the link (and of any further link in its
// chain) and the file the chain ends at, relative to the test's folder.
struct LinkCase
{
  const char* what;
  std::vector<std::pair<std::string, std::string>> links; // name, text
  std::string file;
  bool old;
};

// Each link's text is stored exactly as given to symlink, so read_symlink can be compared with it
// later. `file` is where the whole chain ends.
const std::vector<LinkCase> kLinks = {
    {"a link to an old file beside it", {{"out.dat", "target.dat"}}, "target.dat", true},
    {"a link to a file not yet made", {{"out.dat", "target.dat"}}, "target.dat", false},
    {"a link into another folder", {{"out.dat", "other/target.dat"}}, "other/target.dat", true},
    {"a link out of its folder", {{"sub/out.dat", "../target.dat"}}, "target.dat", true},
    {"a chain of two links",
     {{"out.dat", "sub/second.dat"}, {"sub/second.dat", "../other/target.dat"}},
     "other/target.dat", true},
};

// Both subfolders are always made so that every link text in kLinks can resolve, even in cases
// that use neither.
void MakeLinks(const ScratchFolder& folder, const LinkCase& c)
{
  fs::create_directories(folder / "other");
  fs::create_directories(folder / "sub");
  if (c.old)
    WriteFileText(folder / c.file, "old text\n");
  for (const auto& link : c.links)
    ASSERT_EQ(symlink(link.second.c_str(), (folder / link.first).c_str()), 0) << link.first;
}

// Every name under the folder, in its subfolders too, hidden ones included.
std::set<std::string> AllNames(const ScratchFolder& folder)
{
  std::set<std::string> names;
  // Entries are made relative to the scratch root, so nested ones read like "sub/second.dat". With
  // default options the iterator does not descend through links to folders.
  const fs::path root = folder / "";
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.insert(entry.path().lexically_relative(root).string());
  return names;
}

TEST(ReplacingFile, LinkedFileIsReplacedInItsOwnFolderAndTheLinkStaysALink)
{
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    MakeLinks(folder, c);
    // The name opened is always the first link, so a chain is followed from its start.
    const std::string name = folder / c.links.front().first;
    const std::set<std::string> before = AllNames(folder);
    const ino_t oldInode = Inode(folder / c.file);
    {
      ReplacingFile file(OutputTarget{name.c_str()});
      ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
      ASSERT_TRUE(WriteAll(file, "new text\n"));
      // Until the commit, the linked file is the old one, untouched.
      EXPECT_EQ(FileText(folder / c.file), c.old ? "old text\n" : "");
      // Same inode as before: the linked file was neither rewritten nor replaced before Commit.
      EXPECT_EQ(Inode(folder / c.file), oldInode);
      EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(FileText(folder / c.file), "new text\n");
    if (c.old) {
      // A different inode after Commit shows a new file was renamed onto the target in the
      // target's own folder. Writing through the link would have kept the old inode.
      EXPECT_NE(Inode(folder / c.file), oldInode) << "written in place, not replaced";
    }
    for (const auto& link : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder / link.first)) << link.first;
      EXPECT_EQ(fs::read_symlink(folder / link.first).string(), link.second);
    }
    // The target is added for the case where it did not exist before. Inserting into the set does
    // nothing when it is already there.
    std::set<std::string> expected = before;
    expected.insert(c.file);
    EXPECT_EQ(AllNames(folder), expected) << "a temporary file stayed behind";
  }
}

TEST(ReplacingFile, WithoutCommitTheLinkedFileStaysAsItWasAndNothingElse)
{
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    MakeLinks(folder, c);
    const std::set<std::string> before = AllNames(folder);
    {
      ReplacingFile file(OutputTarget{(folder / c.links.front().first).c_str()});
      ASSERT_TRUE(file.IsOpen());
      ASSERT_TRUE(WriteAll(file, "cut"));
    }
    EXPECT_EQ(AllNames(folder), before);
    if (c.old) {
      EXPECT_EQ(FileText(folder / c.file), "old text\n");
    }
  }
}

// Writer a opens through the link and b opens the target directly. Writes are interleaved as 50000
// 'a', then 50000 'b', then 50000 more 'a'. Each commit must leave one writer's text whole: first
// b's 50000 bytes, then all 100000 of a's, never a mix.
TEST(ReplacingFile, TwoWritersThroughOneLinkLeaveTheWholeFileOfOneOfThem)
{
  ScratchFolder folder;
  WriteFileText(folder / "target.dat", "old text\n");
  ASSERT_EQ(symlink("target.dat", (folder / "link.dat").c_str()), 0);
  const std::string first(100000, 'a');
  const std::string second(50000, 'b');
  {
    ReplacingFile a(OutputTarget{(folder / "link.dat").c_str()});
    ReplacingFile b(OutputTarget{(folder / "target.dat").c_str()});
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    ASSERT_TRUE(WriteAll(a, first.substr(0, 50000)));
    ASSERT_TRUE(WriteAll(b, second));
    ASSERT_TRUE(WriteAll(a, first.substr(50000)));
    EXPECT_TRUE(b.Commit());
    EXPECT_EQ(FileText(folder / "target.dat"), second);
    EXPECT_TRUE(a.Commit());
  }
  EXPECT_EQ(FileText(folder / "target.dat"), first);
  EXPECT_TRUE(fs::is_symlink(folder / "link.dat"));
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"link.dat", "target.dat"}));
}

TEST(ReplacingFile, ReplacedFileKeepsItsPermissionBitsWhateverTheUmask)
{
  // Under umask 022, a freshly made file could not get modes such as 0660 or 0604. Expecting them
  // back unchanged shows the old file's bits are carried over, the setgid bit of 02750 included.
  const mode_t saved = umask(022);
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0755), mode_t(0660),
                            mode_t(02750)}) {
    SCOPED_TRACE(mode);
    ScratchFolder folder;
    WriteFileText(folder / "old.dat", "old text\n");
    ASSERT_EQ(chmod((folder / "old.dat").c_str(), mode), 0);
    ASSERT_EQ(symlink("old.dat", (folder / "link.dat").c_str()), 0);
    // The same file is replaced twice, directly and then through the link. Both times the mode of
    // the linked file is checked.
    for (const char* name : {"old.dat", "link.dat"}) {
      ReplacingFile file(OutputTarget{(folder / name).c_str()});
      ASSERT_TRUE(file.IsOpen());
      ASSERT_TRUE(WriteAll(file, "new text\n"));
      ASSERT_TRUE(file.Commit());
      struct stat made;
      ASSERT_EQ(stat((folder / "old.dat").c_str(), &made), 0);
      EXPECT_EQ(made.st_mode & 07777, mode) << name;
    }
  }
  umask(saved);
}

TEST(ReplacingFile, ReplacedFileOfAnotherUserKeepsItsOwnerAndGroupWhereTheRunnerMaySetThem)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "only a privileged runner may give a file to another user";
  // A private file of another user must not become the runner's, nor
  // readable by others.
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  ScratchFolder folder;
  WriteFileText(folder / "private.dat", "old text\n");
  ASSERT_EQ(chown((folder / "private.dat").c_str(), nobody, nogroup), 0);
  ASSERT_EQ(chmod((folder / "private.dat").c_str(), 0600), 0);
  ReplacingFile file(OutputTarget{(folder / "private.dat").c_str()});
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(WriteAll(file, "new text\n"));
  ASSERT_TRUE(file.Commit());
  struct stat made;
  ASSERT_EQ(stat((folder / "private.dat").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, nobody);
  EXPECT_EQ(made.st_gid, nogroup);
  EXPECT_EQ(made.st_mode & 07777, 0600u);
}

// Runs `check` in a child process whose effective user is `user` and returns
// the child's exit status (the check's result, 0..255).
int AsUser(uid_t user, int (*check)(const char*), const std::string& name)
{
  const pid_t child = fork();
  if (child == 0)
    _exit(seteuid(user) == 0 ? check(name.c_str()) : 255);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// Passed to AsUser, which runs it in the forked child.
int Check(const char* name)
{
  return CheckOutput(OutputTarget{name}, OutputRules()).error;
}

TEST(ReplacingFile, CheckFindsARenameThatASystemRuleForbidsBeforeAnyWriting)
{
  // The rename at the end would fail: the check must say so at once.
  ScratchFolder folder;
  WriteFileText(folder / "old.dat", "old text\n");
  // One character over the 255 accepted by kOutputs. Both the check and the constructor must
  // report ENAMETOOLONG.
  const std::string longName = folder / std::string(256, 'n');
  EXPECT_EQ(CheckError(longName.c_str()), ENAMETOOLONG);
  EXPECT_EQ(ReplacingFile(OutputTarget{longName.c_str()}).Error(), ENAMETOOLONG);
  // A link whose text is its own name can never resolve, so following it gives ELOOP.
  ASSERT_EQ(symlink("loop.dat", (folder / "loop.dat").c_str()), 0);
  EXPECT_EQ(CheckError((folder / "loop.dat").c_str()), ELOOP);
  EXPECT_EQ(CheckReason((folder / "loop.dat").c_str()),
            "Too many levels of symbolic links");
  // A dangling link is reported by the folder it points into, not by the link's own name.
  ASSERT_EQ(symlink("missing/target.dat", (folder / "astray.dat").c_str()), 0);
  EXPECT_EQ(CheckError((folder / "astray.dat").c_str()), ENOENT);
  EXPECT_EQ(CheckReason((folder / "astray.dat").c_str()),
            "it is a link into the folder " + folder / "missing" + ", which does not exist");
  EXPECT_EQ(CheckReason((folder / "missing/out.dat").c_str()),
            "the folder " + folder / "missing" + " does not exist");
  // None of the checks or failed constructions left a file behind.
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"astray.dat", "loop.dat", "old.dat"}));

  if (geteuid() != 0)
    GTEST_SKIP() << "the rest needs a privileged runner (chattr, another user)";
  // A file or folder marked append-only or immutable.
  fs::create_directory(folder / "marked");
  WriteFileText(folder / "marked/old.dat", "old text\n");
  struct Mark
  {
    const char* flag;
    std::string marked, name, why;
  };
  // Each mark gives the path to chattr, the name to check, and the expected reason. The third mark
  // is on the folder, so the file inside it is refused.
  const Mark marks[] = {
      {"+a", folder / "old.dat", folder / "old.dat", "it is marked immutable or append-only"},
      {"+i", folder / "old.dat", folder / "old.dat", "it is marked immutable or append-only"},
      {"+a", folder / "marked", folder / "marked/old.dat",
       "its folder " + folder / "marked is marked immutable or append-only"},
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(std::string(m.flag) + " " + m.marked);
    // Skipped where the file system rejects chattr. Its messages are discarded.
    if (std::system(("chattr " + std::string(m.flag) + " '" + m.marked + "' 2>/dev/null").c_str()) != 0) {
      std::cout << "chattr " << m.flag << " is not supported here; case skipped\n";
      continue;
    }
    EXPECT_EQ(CheckError(m.name.c_str()), EPERM);
    EXPECT_EQ(CheckReason(m.name.c_str()), m.why);
    // Construction must fail too, so nothing is written before the refusal.
    EXPECT_FALSE(ReplacingFile(OutputTarget{m.name.c_str()}).IsOpen());
    // Marks are removed so the file stays readable, the folder can be cleaned up, and the check
    // then passes.
    std::system(("chattr -a -i '" + m.marked + "'").c_str());
    EXPECT_EQ(FileText(m.name), "old text\n");
    EXPECT_EQ(CheckError(m.name.c_str()), 0);
  }

  // Another user's file in a sticky folder (as in /tmp) that the runner does
  // not own either; the runner's own file there may be replaced.
  fs::create_directory(folder / "sticky");
  // A world-writable sticky folder, under a scratch folder opened to 0755 so the other user can
  // reach it.
  ASSERT_EQ(chmod((folder / "sticky").c_str(), 01777), 0);
  ASSERT_EQ(chmod((folder / "").c_str(), 0755), 0);
  WriteFileText(folder / "sticky/root.dat", "old text\n");
  // Mode 0666 lets the other user write the runner's file, but the sticky bit still forbids
  // renaming over it because that user owns neither the file nor the folder, hence EPERM.
  ASSERT_EQ(chmod((folder / "sticky/root.dat").c_str(), 0666), 0);
  WriteFileText(folder / "sticky/own.dat", "old text\n");
  ASSERT_EQ(chown((folder / "sticky/own.dat").c_str(), 65534, 65534), 0);
  EXPECT_EQ(AsUser(65534, Check, folder / "sticky/root.dat"), EPERM);
  // The other user owns this file, so replacing it is allowed, as is creating a new name.
  EXPECT_EQ(AsUser(65534, Check, folder / "sticky/own.dat"), 0);
  EXPECT_EQ(AsUser(65534, Check, folder / "sticky/new.dat"), 0);
}

TEST(ReplacingFile, CheckGivesTheErrorOfTheCreationAndLeavesEverythingAsItWas)
{
  ScratchFolder folder;
  WriteFileText(folder / "file", "old text\n");
  fs::create_directory(folder / "folder");
  struct Case
  {
    std::string name;
    int error;
  };
  // An empty name gives ENOENT, and a folder is refused with EISDIR with or without a trailing
  // slash. The last two cases, a new name and an existing file, must pass.
  const Case cases[] = {
      {folder / "missing/out.dat", ENOENT},
      {folder / "file/out.dat", ENOTDIR},
      {folder / "folder", EISDIR},
      {folder / "folder/", EISDIR},
      {"", ENOENT},
      {folder / "new.dat", 0},
      {folder / "file", 0},
  };
  const std::set<std::string> before = folder.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckError(c.name.c_str()), c.error);
    // The check alone must create nothing.
    EXPECT_EQ(folder.Names(), before);
    ReplacingFile file(OutputTarget{c.name.c_str()});
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
  }
  // Constructing without Commit for the two passing cases must also leave no file behind, and the
  // existing file keeps its text.
  EXPECT_EQ(folder.Names(), before);
  EXPECT_EQ(FileText(folder / "file"), "old text\n");
}

}  // namespace
