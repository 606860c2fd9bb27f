#include "foundation/OutputTarget.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace
{
// As many links as the kernel follows in one path before ELOOP.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The text of the link at `path`; false with errno set when unreadable.
bool LinkText(const std::string& path, std::string& text)
{
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Whether the file or folder at `path` is marked immutable or append-only
// (chattr +i, +a): neither may be renamed over, nor a folder so marked have
// an entry replaced. Unknown (no such flags on the file system, no read
// access) counts as not marked.
bool MarkedUnchangeable(const char* path)
{
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0)
    return false;
  int flags = 0;
  const bool known = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  close(descriptor);
  return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}
} // namespace

OutputTarget::OutputTarget(const char* name) : path(name == nullptr ? "" : name)
{
  if (path.empty()) {
    error = ENOENT;
    return;
  }
  for (int links = 0;; ++links) {
    folder = FolderOf(path);
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) {
        kind = Absent;
      } else {
        error = errno;
      }
      return;
    }
    if (!S_ISLNK(status.st_mode)) {
      kind = S_ISREG(status.st_mode) ? Regular : Other;
      return;
    }
    std::string text;
    if (links == kMostLinks || !LinkText(path, text)) {
      error = links == kMostLinks ? ELOOP : errno;
      return;
    }
    path = !text.empty() && text[0] == '/' ? text : folder + text;
  }
}

std::string WhyNotRenamedOver(const OutputTarget& target)
{
  if (target.kind != OutputTarget::Regular)
    return "";
  const std::string folder = target.folder.empty() ? "." : target.folder;
  if (MarkedUnchangeable(target.path.c_str()))
    return "it is marked immutable or append-only";
  if (MarkedUnchangeable(folder.c_str()))
    return "its folder " + folder + " is marked immutable or append-only";
  struct stat folderStatus;
  const uid_t runner = geteuid();
  if (stat(folder.c_str(), &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX) != 0 &&
      runner != 0 && runner != target.status.st_uid && runner != folderStatus.st_uid)
    return "it belongs to another user in the sticky folder " + folder;
  return "";
}

bool IsStandardOutputFile(const OutputTarget& target)
{
  struct stat standardOutput;
  return target.kind == OutputTarget::Regular && fstat(STDOUT_FILENO, &standardOutput) == 0 &&
         S_ISREG(standardOutput.st_mode) && standardOutput.st_dev == target.status.st_dev &&
         standardOutput.st_ino == target.status.st_ino;
}
