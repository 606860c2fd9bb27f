// An output written through ReplacingFile keeps the protections the kernel
// gives an ordinary open of its name: links planted by other users in
// shared folders are not followed, a new file gets the mode open gives it,
// set-ID bits go as a write would clear them, folders that forbid the
// rename are found before any file is made, the file kept by the rules is
// never replaced, and a non-regular output is opened only as what it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "FileContents.h"
#include "ScratchFolder.h"
#include "foundation/outputs/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

bool WriteAll(const ReplacingFile& file, const std::string& text)
{
  return write(file.Descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Runs `body` in a child whose effective user and group are `user`; the
// child's exit status (0..255), 254 when it did not exit.
template <class Body>
int AsUser(uid_t user, Body body)
{
  const pid_t child = fork();
  if (child == 0)
    _exit(setegid(user) == 0 && seteuid(user) == 0 ? body() : 255);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

bool System(const std::string& command)
{
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

mode_t ModeOf(const std::string& path)
{
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(OutputKernelRules, LinkOfAnotherUserInAStickyWorldWritableFolderIsNotFollowed)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "planting another user's link needs a privileged runner";
  ScratchFolder folder;
  const std::string shared = folder / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  WriteFileText(folder / "thesis.txt", "years of work\n");
  struct Case
  {
    const char* what;
    uid_t linkOwner;
    mode_t folderMode;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a sticky, world-writable folder", kNobody, 01777, false},
      {"the runner's own link there", 0, 01777, true},
      {"another user's link in a sticky folder only its group may write", kNobody, 01775, true},
      {"another user's link in a world-writable folder without the sticky bit", kNobody, 0777,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    const std::string link = shared + "/out.txt";
    fs::remove(link);
    ASSERT_EQ(symlink((folder / "thesis.txt").c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const OutputRefusal checked = CheckOutput(OutputTarget{link.c_str()}, OutputRules());
    {
      ReplacingFile file(OutputTarget{link.c_str()});
      EXPECT_EQ(file.IsOpen(), c.followed);
      EXPECT_EQ(checked.error, c.followed ? 0 : EACCES);
      if (file.IsOpen()) {
        ASSERT_TRUE(WriteAll(file, "new text\n"));
        ASSERT_TRUE(file.Commit());
      }
    }
    if (!c.followed) {
      EXPECT_EQ(checked.reason, "it is a link of another user (uid 65534) in the sticky, "
                                "world-writable folder " + shared + ", which is not followed");
      EXPECT_EQ(FileText(folder / "thesis.txt"), "years of work\n");
    } else {
      EXPECT_EQ(FileText(folder / "thesis.txt"), "new text\n");
      WriteFileText(folder / "thesis.txt", "years of work\n");
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST(OutputKernelRules, NewFileGetsTheModeOfTheFoldersDefaultAccessList)
{
  ScratchFolder folder;
  const std::string shared = folder / "shared";
  fs::create_directory(shared);
  if (!System("setfacl -d -m g::rw '" + shared + "'"))
    GTEST_SKIP() << "setfacl is missing or the file system has no access lists";
  const mode_t saved = umask(077);
  const int ordinary = open((shared + "/ordinary").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(ordinary, 0);
  close(ordinary);
  {
    ReplacingFile file(OutputTarget{(shared + "/out.dat").c_str()});
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(umask(saved), mode_t(077)) << "the process's umask was changed";
  EXPECT_EQ(ModeOf(shared + "/out.dat"), ModeOf(shared + "/ordinary"));
  EXPECT_EQ(ModeOf(shared + "/ordinary") & 0060, 0060u) << "the access list was not applied";
}

TEST(OutputKernelRules, ReplacedFileLosesTheSetIdBitsAWriteOfTheRunnerWouldClear)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "the runner without the right to keep set-ID bits is played by uid 65534";
  ScratchFolder folder;
  ASSERT_EQ(chmod((folder / "").c_str(), 0777), 0);
  struct Case
  {
    mode_t old, asRoot, asUser;
  };
  // A write by a process without CAP_FSETID clears set-user-ID, and
  // set-group-ID where the group may execute.
  const Case cases[] = {
      {04755, 04755, 0755},
      {02755, 02755, 0755},
      {06775, 06775, 0775},
      {02644, 02644, 02644},
      {0640, 0640, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    for (const bool root : {true, false}) {
      const std::string name = folder / "tool";
      WriteFileText(name, "old\n");
      ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chmod(name.c_str(), c.old), 0);
      const auto replace = [&name] {
        ReplacingFile file(OutputTarget{name.c_str()});
        return file.IsOpen() && WriteAll(file, "new\n") && file.Commit() ? 0 : 1;
      };
      ASSERT_EQ(root ? replace() : AsUser(kNobody, replace), 0);
      EXPECT_EQ(FileText(name), "new\n");
      EXPECT_EQ(ModeOf(name), root ? c.asRoot : c.asUser) << (root ? "as root" : "as uid 65534");
    }
  }
}

TEST(OutputKernelRules, AppendOnlyOrImmutableFolderIsFoundBeforeAnyFileIsMade)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "chattr needs a privileged runner";
  ScratchFolder folder;
  const std::string marked = folder / "marked";
  fs::create_directory(marked);
  ASSERT_EQ(symlink("marked/new.dat", (folder / "link.dat").c_str()), 0);
  for (const char* flag : {"+a", "+i"}) {
    SCOPED_TRACE(flag);
    if (!System(std::string("chattr ") + flag + " '" + marked + "'")) {
      std::cout << "chattr " << flag << " is not supported here; case skipped\n";
      continue;
    }
    for (const std::string& name : {marked + "/new.dat", folder / "link.dat"}) {
      SCOPED_TRACE(name);
      const OutputRefusal checked = CheckOutput(OutputTarget{name.c_str()}, OutputRules());
      EXPECT_EQ(checked.error, EPERM);
      EXPECT_EQ(checked.reason, "its folder " + marked + " is marked immutable or append-only");
      ReplacingFile file(OutputTarget{name.c_str()});
      EXPECT_FALSE(file.IsOpen());
    }
    System("chattr -a -i '" + marked + "'");
    EXPECT_TRUE(fs::is_empty(marked)) << "a file was made in the marked folder";
  }
}

TEST(OutputKernelRules, CheckMakesNoFileOfItsOwnWhateverTheFolder)
{
  // The check makes an unnamed file, which cannot stay behind.
  ScratchFolder folder;
  const std::set<std::string> before = folder.Names();
  for (const std::string& name : {folder / "new.dat", folder / std::string(255, 'n')}) {
    EXPECT_FALSE(CheckOutput(OutputTarget{name.c_str()}, OutputRules()));
    EXPECT_EQ(folder.Names(), before);
  }
  if (geteuid() == 0)
    return;
  ASSERT_EQ(chmod((folder / "").c_str(), 0500), 0);
  EXPECT_EQ(CheckOutput(OutputTarget{(folder / "new.dat").c_str()}, OutputRules()).error, EACCES);
  chmod((folder / "").c_str(), 0700);
}

TEST(OutputKernelRules, KeptFileIsNeverReplacedWhereverTheNameLeadsAtTheWriteOrTheRename)
{
  ScratchFolder folder;
  WriteFileText(folder / "input.tif", "the input\n");
  ASSERT_EQ(symlink("input.tif", (folder / "link.hoc").c_str()), 0);
  OutputRules rules;
  const std::string input = folder / "input.tif";
  rules.keep = KeptFile::At(input);

  // The name leads to the kept file when it is resolved for the write.
  for (const std::string& name : {folder / "input.tif", folder / "link.hoc"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CheckOutput(OutputTarget{name.c_str()}, rules).what, OutputRefusal::KeptFile);
    ReplacingFile file(OutputTarget{name.c_str()}, O_WRONLY, rules);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Refusal().what, OutputRefusal::KeptFile);
  }

  // Between the resolution and the rename, the input is linked under the
  // name: the commit must not replace it.
  fs::create_directory(folder / "sub");
  {
    ReplacingFile file(OutputTarget{(folder / "sub/cell.hoc").c_str()}, O_WRONLY, rules);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file, "a morphology\n"));
    ASSERT_EQ(link(input.c_str(), (folder / "sub/cell.hoc").c_str()), 0);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Refusal().what, OutputRefusal::KeptFile);
  }
  EXPECT_EQ(FileText(input), "the input\n");
  EXPECT_EQ(FileText(folder / "sub/cell.hoc"), "the input\n");
  fs::remove(folder / "sub/cell.hoc");
  EXPECT_TRUE(fs::is_empty(folder / "sub")) << "the temporary file stayed";

  // A folder on the way is swapped for a link to the input's folder: the
  // file is still made in the folder that was resolved.
  {
    ReplacingFile file(OutputTarget{(folder / "sub/input.tif").c_str()}, O_WRONLY, rules);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file, "a morphology\n"));
    fs::rename(folder / "sub", folder / "away");
    ASSERT_EQ(symlink(".", (folder / "sub").c_str()), 0);
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(FileText(input), "the input\n");
  EXPECT_EQ(FileText(folder / "away/input.tif"), "a morphology\n");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"away", "input.tif", "link.hoc", "sub"}));
}

TEST(OutputKernelRules, NonRegularOutputIsOpenedOnlyAsWhatWasResolvedAndWithoutWaiting)
{
  ScratchFolder folder;
  const std::string pipe = folder / "out.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  WriteFileText(folder / "thesis.txt", "years of work\n");

  // Without a reader a pipe is refused at once instead of waited for.
  const auto start = std::chrono::steady_clock::now();
  {
    ReplacingFile file(OutputTarget{pipe.c_str()});
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Error(), ENXIO);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // Swapped after the resolution: for another pipe, or for a link to a file.
  struct Swap
  {
    const char* what;
    bool link;
    int error;
  };
  for (const Swap& s : {Swap{"another pipe", false, ESTALE}, Swap{"a link", true, ELOOP}}) {
    SCOPED_TRACE(s.what);
    fs::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const OutputTarget target(pipe.c_str());
    ASSERT_EQ(target.kind, OutputTarget::Other);
    // The replacement is made beside it first, so it is surely another file.
    const std::string other = folder / "other";
    if (s.link) {
      ASSERT_EQ(symlink("thesis.txt", other.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
    }
    fs::rename(other, pipe);
    int descriptor = -1;
    const OutputRefusal refused = OpenInPlace(target, O_RDWR, descriptor);
    EXPECT_EQ(descriptor, -1);
    EXPECT_EQ(refused.error, s.error);
    if (descriptor >= 0)
      close(descriptor);
  }
  EXPECT_EQ(FileText(folder / "thesis.txt"), "years of work\n");
}

// Links among the folders of the name (a chain, relative texts with "..")
// are followed one by one, so that the sticky-folder rule sees each; the
// file is made in the folder they lead to, whose path has no "..", and
// every link stays a link.
TEST(OutputKernelRules, LinksAmongTheFoldersAreFollowedToTheFolderTheyLeadTo)
{
  ScratchFolder folder;
  fs::create_directories(folder / "sub");
  fs::create_directories(folder / "real");
  ASSERT_EQ(symlink("sub/../real", (folder / "via").c_str()), 0);
  ASSERT_EQ(symlink("via", (folder / "chain").c_str()), 0);
  ASSERT_EQ(symlink("loop", (folder / "loop").c_str()), 0);

  const OutputTarget target((folder / "chain/out.dat").c_str());
  EXPECT_EQ(target.kind, OutputTarget::Absent);
  EXPECT_EQ(target.path, folder / "real/out.dat");
  EXPECT_EQ(target.FileName(), "out.dat");
  {
    ReplacingFile file(target);
    ASSERT_TRUE(file.IsOpen()) << file.Refusal().reason;
    ASSERT_TRUE(WriteAll(file, "through the folders\n"));
    ASSERT_TRUE(file.Commit()) << file.Refusal().reason;
  }
  EXPECT_EQ(FileText(folder / "real/out.dat"), "through the folders\n");
  EXPECT_TRUE(fs::is_symlink(folder / "via"));
  EXPECT_TRUE(fs::is_symlink(folder / "chain"));

  const OutputTarget looping((folder / "loop/out.dat").c_str());
  EXPECT_EQ(looping.kind, OutputTarget::Broken);
  EXPECT_EQ(looping.error, ELOOP);
}

TEST(OutputKernelRules, ReasonsNameWholeFoldersAndWhatAKernelOnlyLinkLeadsTo)
{
  ScratchFolder folder;
  const fs::path saved = fs::current_path();
  fs::current_path(folder / "");
  const std::string whole = fs::current_path().string();
  fs::create_directory("sub");
  fs::create_directory("tgt");
  ASSERT_EQ(symlink("tgt", "lnk"), 0);
  ASSERT_EQ(symlink("nowhere/out.dat", "dangling.dat"), 0);
  struct Case
  {
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {"missing/out.dat", "the folder " + whole + "/missing does not exist"},
      {"sub/../missing/out.dat", "the folder " + whole + "/missing does not exist"},
      {"missing/../out.dat", "the folder " + whole + "/missing does not exist"},
      {"lnk/missing/out.dat", "the folder " + whole + "/tgt/missing does not exist"},
      {"dangling.dat", "it is a link into the folder " + whole + "/nowhere, which does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputRefusal refused = CheckOutput(OutputTarget{c.name}, OutputRules());
    EXPECT_EQ(refused.error, ENOENT);
    EXPECT_EQ(refused.reason, c.reason);
  }
  // A working folder deleted before the run has no path left to name.
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(fs::path(whole) / "gone");
  const OutputRefusal deleted = CheckOutput(OutputTarget{"out.dat"}, OutputRules());
  EXPECT_EQ(deleted.error, ENOENT);
  EXPECT_EQ(deleted.reason, "the working folder has been deleted");
  fs::current_path(saved);

  // /proc/self/fd/N of a pipe is a link whose text is no path.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
  const OutputTarget target(name.c_str());
  EXPECT_EQ(target.kind, OutputTarget::Other);
  EXPECT_TRUE(S_ISFIFO(target.status.st_mode));
  OutputRules rules;
  rules.content = "a stack";
  rules.pipes = false;
  EXPECT_EQ(CheckOutput(OutputTarget{name.c_str()}, rules).reason,
            "it is a pipe, which cannot hold a stack");
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
