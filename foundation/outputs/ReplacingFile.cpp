#include "foundation/outputs/ReplacingFile.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/outputs/KeptAccessList.h"

namespace
{
// Room for the leading dot and the suffix within a file name's 255 bytes.
constexpr std::size_t kLongestStem = 240;
constexpr int kNameTries = 100;

// Makes ".name.XXXXXX" in the folder with a random suffix, as mkstemp
// does, but with the given mode, so that the kernel applies the umask or the
// folder's default access list as for any new file.
int CreateTemporary(int folder, const std::string& fileName, mode_t mode, std::string& made)
{
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string stem = "." + fileName.substr(0, kLongestStem) + ".";
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random)))
      return -1;
    std::string name = stem;
    for (unsigned char r : random)
      name += kLetters[r % (sizeof(kLetters) - 1)];
    const int descriptor =
        openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      made = name;
      return descriptor;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

// The target's folder as the walk held it, opened again through that
// descriptor (not by its path) for reading where the runner may, since only
// a readable descriptor can be synced; otherwise the held one, open for its
// path only, which serves all else.
int OpenFolder(const OutputTarget& target)
{
  const int descriptor = openat(target.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0 || errno != EACCES)
    return descriptor;
  return fcntl(target.Folder(), F_DUPFD_CLOEXEC, 0);
}

// Makes the rename durable. A folder the runner may not read is open only
// for its path and cannot be synced (EBADF), and some file systems cannot
// sync folders: the rename then stands as the system keeps it. 0, or the
// errno of a failed sync.
int SyncFolder(int folder)
{
  const int error = fsync(folder) == 0 ? 0 : errno;
  if (error == EINVAL || error == EROFS || error == ENOTSUP || error == EBADF)
    return 0;
  return error;
}
} // namespace

ReplacingFile::ReplacingFile(const OutputTarget& checked, int accessMode,
                             const OutputRules& outputRules)
    : target(checked), rules(outputRules)
{
  NoticeFreedName();
  refusal = Decide(target, rules);
  if (refusal)
    return;
  if (target.kind == OutputTarget::Other) {
    refusal = OpenInPlace(target, accessMode, descriptor);
    return;
  }
  folderDescriptor = OpenFolder(target);
  if (folderDescriptor < 0) {
    Fail(errno);
    return;
  }
  LookAtOldFile();
  if (!refusal)
    MakeTemporaryFile();
}

ReplacingFile::~ReplacingFile()
{
  Discard();
  if (folderDescriptor >= 0)
    close(folderDescriptor);
}

void ReplacingFile::NoticeFreedName()
{
  struct stat now;
  if (target.kind == OutputTarget::Regular &&
      fstatat(target.Folder(), target.FileName().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == ENOENT) {
    target.kind = OutputTarget::Absent;
    target.status = {};
  }
}

void ReplacingFile::LookAtOldFile()
{
  struct stat now;
  if (fstatat(folderDescriptor, target.FileName().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      Fail(errno);
    return;
  }
  if (!S_ISREG(now.st_mode)) {
    refusal = ReplacedMeanwhile();
    return;
  }
  refusal = KeptFileRefusal(now, rules);
  replacing = !refusal;
  oldFile = now;
}

void ReplacingFile::MakeTemporaryFile()
{
  // A replaced file is private until its owner and bits are set at the
  // commit; a new one is made as open(O_CREAT, 0666) makes any file.
  const mode_t mode = replacing ? 0600 : 0666;
  descriptor = CreateTemporary(folderDescriptor, target.FileName(), mode, temporaryName);
  if (descriptor < 0)
    Fail(errno);
}

void ReplacingFile::Fail(int error)
{
  refusal = OutputRefusal::OfError(error == 0 ? EIO : error);
}

bool ReplacingFile::CommitInPlace()
{
  const bool closed = close(descriptor) == 0;
  descriptor = -1;
  if (!closed)
    Fail(errno);
  return closed;
}

bool ReplacingFile::Commit()
{
  if (descriptor < 0)
    return false;
  if (temporaryName.empty())
    return CommitInPlace();
  if (replacing)
    GiveOwnershipAndAccessListOf(descriptor, oldFile, folderDescriptor, target.FileName(),
                                 target.name);
  if (fsync(descriptor) != 0)
    Fail(errno);
  if (close(descriptor) != 0 && !refusal)
    Fail(errno);
  descriptor = -1;
  // The kept file may have been moved or linked to the name during the
  // work: the name is looked at once more in the folder, just before the
  // rename.
  struct stat now;
  if (!refusal &&
      fstatat(folderDescriptor, target.FileName().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0)
    refusal = KeptFileRefusal(now, rules);
  if (!refusal && renameat(folderDescriptor, temporaryName.c_str(), folderDescriptor,
                          target.FileName().c_str()) != 0)
    Fail(errno);
  if (refusal) {
    Discard();
    return false;
  }
  temporaryName.clear();
  const int synced = SyncFolder(folderDescriptor);
  if (synced != 0) {
    refusal = OutputRefusal::Because(
        synced, "its folder could not be synced to the disk (" + std::string(std::strerror(synced)) +
                    "), so the new file under the name may not survive a power cut");
    return false;
  }
  return true;
}

void ReplacingFile::Discard()
{
  if (descriptor >= 0)
    close(descriptor);
  descriptor = -1;
  if (!temporaryName.empty())
    unlinkat(folderDescriptor, temporaryName.c_str(), 0);
  temporaryName.clear();
}
