// An output written through ReplacingFile is under its name whole or not at
// all: the old file stays until Commit, and nothing else stays behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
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

#include "foundation/ReplacingFile.h"

namespace {

namespace fs = std::filesystem;

// A fresh temporary folder per case, made unique by mkdtemp and removed with all its contents when
// the object goes; if mkdtemp fails, path_ stays empty.
class Folder
{
public:
  Folder()
  {
    std::string pattern = (fs::temp_directory_path() / "replacingXXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~Folder()
  {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Every name in the folder, hidden ones included.
  std::set<std::string> Names() const
  {
    std::set<std::string> names;
    // directory_iterator does not list . and .., so the set holds only real entries; any leftover
    // temporary file would show up here.
    for (const auto& entry : fs::directory_iterator(path_))
      names.insert(entry.path().filename().string());
    return names;
  }

private:
  std::string path_;
};

std::string Text(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const std::string& path, const std::string& text)
{
  // The temporary stream is flushed and closed at the end of the statement, before the next line
  // reads the file.
  std::ofstream(path, std::ios::binary) << text;
}

bool WriteAll(const ReplacingFile& file, const std::string& text)
{
  // A single write call; true only when it takes every byte at once.
  return write(file.Descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

struct OutputCase
{
  const char* what;
  std::string name;
  // Whether an old file is placed under the name before the replacing file opens.
  bool old;
};

const std::vector<OutputCase> kOutputs = {
    {"a new file", "out.dat", false},
    {"over an old file", "out.dat", true},
    {"a name of the longest length a folder allows", std::string(255, 'n'), false},
};

TEST(ReplacingFile, NameHoldsTheOldFileUntilCommitAndTheWholeNewOneAfter)
{
  for (const OutputCase& c : kOutputs) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string path = folder / c.name;
    if (c.old)
      Put(path, "old text\n");
    {
      ReplacingFile file(path.c_str());
      ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
      ASSERT_TRUE(WriteAll(file, "new text, longer than the old one\n"));
      // Before Commit the name still shows the old content, or nothing at all for a new file.
      if (c.old) {
        EXPECT_EQ(Text(path), "old text\n");
      } else {
        EXPECT_FALSE(fs::exists(path));
      }
      EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(Text(path), "new text, longer than the old one\n");
    // After the scope only the target name remains, so no temporary file outlives Commit.
    EXPECT_EQ(folder.Names(), std::set<std::string>{c.name});
  }
}

TEST(ReplacingFile, WithoutCommitTheOldFileOrNoneStaysAndNothingElse)
{
  for (const OutputCase& c : kOutputs) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string path = folder / c.name;
    if (c.old)
      Put(path, "old text\n");
    // Snapshot before the unfinished write; leaving the scope without Commit must restore exactly
    // this set of names.
    const std::set<std::string> before = folder.Names();
    {
      ReplacingFile file(path.c_str());
      ASSERT_TRUE(file.IsOpen());
      ASSERT_TRUE(WriteAll(file, "cut"));
    }
    EXPECT_EQ(folder.Names(), before);
    if (c.old) {
      EXPECT_EQ(Text(path), "old text\n");
    }
  }
}

TEST(ReplacingFile, NewFileHasTheModeOfAnOrdinarilyCreatedOne)
{
  // umask returns the previous mask, restored at the end so later tests see it unchanged.
  const mode_t saved = umask(0);
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
    SCOPED_TRACE(mask);
    umask(mask);
    Folder folder;
    // The reference file: 0666 filtered by the mask, e.g. 027 gives 0640; the replaced file must
    // end up with the same bits.
    const int ordinary = open((folder / "ordinary").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(ordinary, 0);
    close(ordinary);
    ReplacingFile file((folder / "out.dat").c_str());
    // Commit without any write still makes the file, empty.
    ASSERT_TRUE(file.Commit());
    struct stat made, expected;
    ASSERT_EQ(stat((folder / "out.dat").c_str(), &made), 0);
    ASSERT_EQ(stat((folder / "ordinary").c_str(), &expected), 0);
    // Only permission bits (07777) are compared; the file-type bits are masked off.
    EXPECT_EQ(made.st_mode & 07777, expected.st_mode & 07777);
  }
  umask(saved);
}

TEST(ReplacingFile, PipesAndSymbolicLinksAreWrittenInPlaceNotReplaced)
{
  // Renaming over them would replace the pipe or the link itself (and over
  // a device such as /dev/null, the device).
  Folder folder;
  Put(folder / "target.dat", "old text\n");
  ASSERT_EQ(symlink("target.dat", (folder / "link.dat").c_str()), 0);
  ASSERT_EQ(symlink("made.dat", (folder / "dangling.dat").c_str()), 0);
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  // The check through a dangling link reports success but must not create the file the link points
  // to.
  EXPECT_EQ(ReplacingFile::CheckCanBeMade((folder / "dangling.dat").c_str()), 0);
  EXPECT_FALSE(fs::exists(folder / "made.dat")) << "the check made the link's file";
  {
    ReplacingFile file((folder / "link.dat").c_str());
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file, "new\n"));
    EXPECT_TRUE(file.Commit());
  }
  {
    ReplacingFile file((folder / "dangling.dat").c_str());
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file, "made through the link\n"));
    EXPECT_TRUE(file.Commit());
  }
  {
    // Read and write: a pipe opened so does not wait for a reader.
    ReplacingFile file((folder / "pipe").c_str(), O_RDWR);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file, "through\n"));
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_TRUE(fs::is_symlink(folder / "link.dat"));
  EXPECT_EQ(Text(folder / "target.dat"), "new\n");
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.dat"));
  EXPECT_EQ(Text(folder / "made.dat"), "made through the link\n");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "pipe")));
  const std::set<std::string> names = {"dangling.dat", "link.dat", "made.dat", "pipe",
                                       "target.dat"};
  // Links stay links, the pipe stays a pipe, writes went through them, and no temporary names
  // remain.
  EXPECT_EQ(folder.Names(), names);
}

TEST(ReplacingFile, CheckGivesTheErrorOfTheCreationAndLeavesEverythingAsItWas)
{
  Folder folder;
  Put(folder / "file", "old text\n");
  fs::create_directory(folder / "folder");
  struct Case
  {
    std::string name;
    int error;
  };
  // Each name with the errno expected from creating it: a missing parent, a parent that is a file,
  // a folder with or without a trailing slash, and an empty name; a new name and an existing file
  // give 0.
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
    EXPECT_EQ(ReplacingFile::CheckCanBeMade(c.name.c_str()), c.error);
    // The check alone must not add or remove anything in the folder.
    EXPECT_EQ(folder.Names(), before);
    ReplacingFile file(c.name.c_str());
    // Opening reports the same error as the check, and is open exactly when that error is 0.
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
  }
  EXPECT_EQ(folder.Names(), before);
  EXPECT_EQ(Text(folder / "file"), "old text\n");
}

}  // namespace
