#include "foundation/outputs/OutputDecision.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
constexpr unsigned kUnchangeable = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;

// The flags of the file `name` in the folder open at `folder` as
// FS_IOC_GETFLAGS gives them; -1 when unknown.
int FlagsByOpening(int folder, const char* name)
{
  const int descriptor =
      openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0)
    return -1;
  int flags = 0;
  const bool known = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  close(descriptor);
  return known ? flags : -1;
}

// Whether the file `name` in the folder open at `folder` ("." for the
// folder itself) is marked immutable or append-only (chattr +i, +a):
// neither may be renamed over, nor a folder so marked have an entry added
// by a rename or replaced. statx tells it without read access (a folder of
// mode 0733, a file of mode 0200); where the file system does not give the
// attributes that way they are asked of the opened file. Unknown (no such
// flags on the file system) counts as not marked.
bool MarkedUnchangeable(int folder, const char* name)
{
  struct statx attributes;
  if (statx(folder, name, AT_SYMLINK_NOFOLLOW, 0, &attributes) == 0 &&
      (attributes.stx_attributes_mask & kUnchangeable) == kUnchangeable)
    return (attributes.stx_attributes & kUnchangeable) != 0;
  const int flags = FlagsByOpening(folder, name);
  return flags >= 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool IsStandardOutputFile(const OutputTarget& target)
{
  struct stat standardOutput;
  return target.kind == OutputTarget::Regular && fstat(STDOUT_FILENO, &standardOutput) == 0 &&
         S_ISREG(standardOutput.st_mode) && target.Is(standardOutput);
}

// The target is a name that cannot be followed, or in a folder that cannot
// be reached.
OutputRefusal UnreachableFolder(const OutputTarget& target, int error)
{
  if (!target.reason.empty())
    return OutputRefusal::Because(error, target.reason);
  return OutputRefusal::OfError(error);
}

OutputRefusal RefusedKind(const OutputTarget& target, const OutputRules& rules)
{
  const mode_t mode = target.status.st_mode;
  const char* what = nullptr;
  int error = ESPIPE;
  if (S_ISDIR(mode)) {
    what = "a folder";
    error = EISDIR;
  } else if (S_ISSOCK(mode)) {
    what = "a socket";
    error = ENXIO;
  } else if (S_ISFIFO(mode) && !rules.pipes) {
    what = "a pipe";
  } else if (S_ISCHR(mode) && !rules.characterDevices) {
    what = "a character device";
  } else if (S_ISBLK(mode)) {
    what = "a block device";
    error = ENOTSUP;
  }
  if (what == nullptr)
    return OutputRefusal();
  return OutputRefusal::Because(error, std::string("it is ") + what + ", which cannot hold " +
                                           rules.content);
}

// A new name longer than its folder's file system allows would only fail at
// the rename, after all the writing.
bool NameTooLong(const OutputTarget& target)
{
  errno = 0;
  const long longest = fpathconf(target.Folder(), _PC_NAME_MAX);
  return longest >= 0 && target.FileName().size() > static_cast<std::size_t>(longest);
}

// The rule for another user's file in a sticky folder: only its owner (or
// the folder's) may rename over it, and, as the kernel's protected_regular
// rule has it, even root does not write a file another user may have
// planted there, unless it belongs to the folder's owner.
bool OthersFileInStickyFolder(const struct stat& file, const struct stat& folder)
{
  const uid_t runner = geteuid();
  if ((folder.st_mode & S_ISVTX) == 0 || file.st_uid == runner)
    return false;
  return runner != 0 || file.st_uid != folder.st_uid;
}

// Why a file may not be made or replaced in the target's folder by a
// rename, or nothing.
OutputRefusal WhyNotRenamedInto(const OutputTarget& target)
{
  const int folder = target.Folder();
  struct stat folderStatus;
  if (fstat(folder, &folderStatus) != 0)
    return OutputRefusal::OfError(errno);
  if (folderStatus.st_nlink == 0)
    return OutputRefusal::Because(ENOENT, target.folder.empty()
                                              ? "the working folder has been deleted"
                                              : "the folder " + target.WholeFolder() +
                                                    " has been deleted");
  if (target.kind == OutputTarget::Absent && NameTooLong(target))
    return OutputRefusal::OfError(ENAMETOOLONG);
  const std::string name = target.FileName();
  if (target.kind == OutputTarget::Regular) {
    if (MarkedUnchangeable(folder, name.c_str()))
      return OutputRefusal::Because(EPERM, "it is marked immutable or append-only");
    // An old file that may not be written keeps the name: replacing it
    // would overwrite what an ordinary open refuses to.
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
      return OutputRefusal::OfError(errno);
  }
  if (MarkedUnchangeable(folder, "."))
    return OutputRefusal::Because(EPERM, "its folder " + target.WholeFolder() +
                                             " is marked immutable or append-only");
  if (target.kind == OutputTarget::Regular &&
      OthersFileInStickyFolder(target.status, folderStatus))
    return OutputRefusal::Because(EPERM, "it belongs to another user in the sticky folder " +
                                             target.WholeFolder());
  return OutputRefusal();
}

// Whether a file can be made in the target's folder: an unnamed file
// (O_TMPFILE) is made and dropped with its descriptor, so nothing can stay
// behind; where the file system has no unnamed files, write access to the
// folder is asked instead.
OutputRefusal WhyNoFileCanBeMade(const OutputTarget& target)
{
  const int probe = openat(target.Folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe >= 0) {
    close(probe);
    return OutputRefusal();
  }
  const int error = errno;
  if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
    return OutputRefusal::OfError(error);
  if (faccessat(target.Folder(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    return OutputRefusal::OfError(errno);
  return OutputRefusal();
}
} // namespace

OutputRefusal OutputRefusal::Because(int error, std::string reason, What what)
{
  OutputRefusal refusal;
  refusal.what = what;
  refusal.error = error;
  refusal.reason = std::move(reason);
  return refusal;
}

OutputRefusal OutputRefusal::OfError(int error)
{
  return Because(error, std::strerror(error));
}

std::string OutputRefusal::Sentence(const OutputRules& rules, const std::string& name) const
{
  return std::string(rules.subject) + " " + name + " cannot be written: " + reason + ".";
}

KeptFile KeptFile::At(const std::string& name)
{
  KeptFile kept;
  kept.name = name;
  kept.known = stat(name.c_str(), &kept.identity) == 0;
  return kept;
}

OutputRefusal KeptFileRefusal(const struct stat& now, const OutputRules& rules)
{
  if (!rules.keep.Is(now))
    return OutputRefusal();
  return OutputRefusal::Because(EEXIST, "it is " + rules.keep.name, OutputRefusal::KeptFile);
}

OutputRefusal ReplacedMeanwhile()
{
  return OutputRefusal::Because(ESTALE, "it was replaced by another file while it was checked");
}

OutputRefusal Decide(const OutputTarget& target, const OutputRules& rules)
{
  if (target.kind == OutputTarget::Broken)
    return UnreachableFolder(target, target.error);
  if (IsStandardOutputFile(target))
    // The program's own printed lines would be mixed into its output.
    return OutputRefusal::Because(EBUSY, "it is the file the program's own output goes to",
                                  OutputRefusal::StandardOutput);
  if (target.kind == OutputTarget::Regular || target.kind == OutputTarget::Other) {
    const OutputRefusal kept = KeptFileRefusal(target.status, rules);
    if (kept)
      return kept;
  }
  if (target.kind == OutputTarget::Other)
    return RefusedKind(target, rules);
  return WhyNotRenamedInto(target);
}

OutputRefusal CheckOutput(const OutputTarget& target, const OutputRules& rules)
{
  OutputRefusal refusal = Decide(target, rules);
  if (refusal)
    return refusal;
  if (target.kind != OutputTarget::Other)
    return WhyNoFileCanBeMade(target);
  int descriptor = -1;
  refusal = OpenInPlace(target, O_WRONLY, descriptor);
  if (descriptor >= 0)
    close(descriptor);
  return refusal;
}

OutputRefusal OpenInPlace(const OutputTarget& target, int accessMode, int& descriptor)
{
  descriptor = -1;
  int flags = accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A name the kernel follows by itself (/proc/self/fd/N) is a link; the
  // identity check below guards it instead.
  if (!target.kernelLink)
    flags |= O_NOFOLLOW;
  const int opened = openat(target.Folder(), target.FileName().c_str(), flags);
  if (opened < 0)
    return OutputRefusal::OfError(errno);
  struct stat status;
  const bool same = fstat(opened, &status) == 0 && target.Is(status) &&
                    (status.st_mode & S_IFMT) == (target.status.st_mode & S_IFMT) &&
                    status.st_rdev == target.status.st_rdev;
  const int statusFlags = same ? fcntl(opened, F_GETFL) : -1;
  if (!same || statusFlags < 0 || fcntl(opened, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    const OutputRefusal refusal = same ? OutputRefusal::OfError(errno) : ReplacedMeanwhile();
    close(opened);
    return refusal;
  }
  descriptor = opened;
  return OutputRefusal();
}
