// A file replaced through ReplacingFile keeps the old file's POSIX access
// list, and where a list cannot be set the new file is no wider than the
// old one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "AccessLists.h"
#include "FileContents.h"
#include "ScratchFolder.h"
#include "foundation/outputs/KeptAccessList.h"
#include "foundation/outputs/ReplacingFile.h"

namespace {

mode_t Mode(const std::string& path)
{
  struct stat status = {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

struct ListCase
{
  const char* what;
  const char* oldList;     // of the replaced file; its bits are the file's mode
  const char* folderList;  // the folder's default list, nullptr for none
  const char* keptList;    // what the new file must have, as ListText gives it
  mode_t keptMode;
};

const std::vector<ListCase> kLists = {
    {"a named user with more than the owning group (ls: -rw-rw----+)",
     "u::rw-,u:nobody:rw-,g::---,m::rw-,o::---", nullptr,
     "user::rw-,user:nobody:rw-,group::---,mask::rw-,other::---", 0660},
    {"a named group, the mask narrower than the named entries",
     "u::rwx,g::r-x,g:nogroup:rwx,m::r--,o::---", nullptr,
     "user::rwx,group::r-x,group:nogroup:rwx,mask::r--,other::---", 0740},
    {"no list beyond the bits, in a folder whose default list names a user",
     "u::rw-,g::r--,o::---", "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::---",
     "user::rw-,group::r--,other::---", 0640},
    {"a list, in a folder whose default list names another user",
     "u::rw-,u:nobody:r--,g::---,m::r--,o::---", "u::rwx,g:nogroup:rwx,g::r-x,m::rwx,o::---",
     "user::rw-,user:nobody:r--,group::---,mask::r--,other::---", 0640},
};

TEST(KeptAccessList, ReplacedFileKeepsTheOldListAndMode)
{
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string path = folder / "out.hoc";
    WriteFileText(path, "old text\n");
    const int error = SetList(path, c.oldList);
    if (error == ENOTSUP)
      GTEST_SKIP() << "the temporary folder's file system has no access lists";
    ASSERT_EQ(error, 0) << std::strerror(error);
    if (c.folderList != nullptr) {
      ASSERT_EQ(SetList(folder / "", c.folderList, ACL_TYPE_DEFAULT), 0);
    }
    {
      ReplacingFile file(OutputTarget{path.c_str()});
      ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
      ASSERT_EQ(write(file.Descriptor(), "new\n", 4), 4);
      ASSERT_TRUE(file.Commit()) << file.Refusal().reason;
    }
    EXPECT_EQ(FileText(path), "new\n");
    EXPECT_EQ(ListText(path), c.keptList);
    EXPECT_EQ(Mode(path), c.keptMode);
  }
}

// The old file leaves its name while the new one is written: the list kept
// is the old file's, never that of a file put under the name meanwhile.
// Where the old file's list can no longer be read there, the new file gets
// its owner's bits only, and standard error says so.
TEST(KeptAccessList, FileThatTookTheOldOnesNameDuringTheWriteLendsItNoList)
{
  struct Case
  {
    const char* what;
    const char* swappedList; // of a file put under the name; nullptr: the name stays free
  };
  for (const Case& c : {Case{"moved aside", nullptr},
                        Case{"moved aside, a wider file put there",
                             "u::rwx,u:nobody:rwx,g::rwx,m::rwx,o::rwx"}}) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string path = folder / "out.hoc";
    WriteFileText(path, "old text\n");
    const int error = SetList(path, "u::rw-,u:nobody:r--,g::---,m::r--,o::---");
    if (error == ENOTSUP)
      GTEST_SKIP() << "the temporary folder's file system has no access lists";
    ASSERT_EQ(error, 0) << std::strerror(error);
    ReplacingFile file(OutputTarget{path.c_str()});
    ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
    ASSERT_EQ(write(file.Descriptor(), "new\n", 4), 4);
    ASSERT_EQ(rename(path.c_str(), (path + ".bak").c_str()), 0);
    if (c.swappedList != nullptr) {
      WriteFileText(path, "swapped in\n");
      ASSERT_EQ(SetList(path, c.swappedList), 0);
    }
    testing::internal::CaptureStderr();
    const bool committed = file.Commit();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(committed) << file.Refusal().reason;
    EXPECT_EQ(FileText(path), "new\n");
    EXPECT_EQ(ListText(path), "user::rw-,group::---,other::---");
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_NE(said.find("could not read the access list of the old file"), std::string::npos)
        << said;
    EXPECT_EQ(ListText(path + ".bak"), "user::rw-,user:nobody:r--,group::---,mask::r--,other::---");
  }
}

TEST(KeptAccessList, WithoutTheListTheGroupGetsWhatItCouldDoNeverMoreThanTheMask)
{
  struct Case
  {
    mode_t oldMode;   // its group bits are the list's mask
    unsigned entry;   // what the group could do: the list's group entry within its mask
    mode_t narrowed;
  };
  for (const Case& c : {Case{0660, 0, 0600}, Case{0670, 4, 0640}, Case{02770, 5, 02750},
                        Case{0640, 4, 0640}, Case{0604, 6, 0604}, Case{0640, 7, 0640}}) {
    SCOPED_TRACE(c.oldMode);
    struct stat old = {};
    old.st_mode = S_IFREG | c.oldMode;
    old.st_uid = 1234;
    const struct stat narrowed = WithoutAccessList(old, c.entry);
    EXPECT_EQ(narrowed.st_mode, S_IFREG | c.narrowed);
    EXPECT_EQ(narrowed.st_uid, 1234u);
  }
}

} // namespace
