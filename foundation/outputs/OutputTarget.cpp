#include "foundation/outputs/OutputTarget.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace
{
// As many links as the kernel follows in one path before ELOOP.
constexpr int kMostLinks = 40;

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

// The kernel's rule for links in sticky, world-writable folders: such a
// link is followed only when it belongs to the runner or to the folder's
// owner, so that another user cannot point a name in /tmp at the runner's
// files. "" when the link at `path`, described by `link`, may be followed.
std::string WhyLinkIsNotFollowed(const std::string& folder, const struct stat& link)
{
  struct stat folderStatus;
  if (stat(folder.empty() ? "." : folder.c_str(), &folderStatus) != 0)
    return "";
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folderStatus.st_mode & shared) != shared || link.st_uid == geteuid() ||
      link.st_uid == folderStatus.st_uid)
    return "";
  return "it is a link of another user (uid " + std::to_string(link.st_uid) +
         ") in the sticky, world-writable folder " + WholeFolderPath(folder) +
         ", which is not followed";
}
} // namespace

std::string FolderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WholeFolderPath(const std::string& folder)
{
  std::string whole = folder;
  if (whole.empty() || whole[0] != '/') {
    std::vector<char> working(4096);
    while (getcwd(working.data(), working.size()) == nullptr) {
      if (errno != ERANGE)
        return whole.empty() ? "." : whole.substr(0, whole.size() - 1);
      working.resize(working.size() * 2);
    }
    const std::string cwd = working.data();
    whole = whole.empty() ? cwd : (cwd == "/" ? "" : cwd) + "/" + whole;
  }
  while (whole.size() > 1 && whole.back() == '/')
    whole.pop_back();
  return whole;
}

OutputTarget::OutputTarget(const char* given) : name(given == nullptr ? "" : given), path(name)
{
  if (path.empty()) {
    error = ENOENT;
    return;
  }
  std::string lastLink;
  for (int links = 0;; ++links) {
    folder = FolderOf(path);
    if (lstat(path.c_str(), &status) != 0) {
      error = errno;
      // A link whose text is no path (a pipe's /proc/self/fd entry) still
      // leads somewhere for the kernel.
      if (error == ENOENT && !lastLink.empty() && stat(lastLink.c_str(), &status) == 0) {
        path = lastLink;
        folder = FolderOf(path);
        if (S_ISREG(status.st_mode)) {
          error = ENOENT;
          reason = "it leads through " + lastLink + " to a file that no longer has a name";
          return;
        }
        error = 0;
        kind = Other;
        kernelLink = true;
        return;
      }
      if (error == ENOENT) {
        error = 0;
        kind = Absent;
      }
      return;
    }
    if (!S_ISLNK(status.st_mode)) {
      kind = S_ISREG(status.st_mode) ? Regular : Other;
      return;
    }
    if (links == kMostLinks) {
      error = ELOOP;
      return;
    }
    reason = WhyLinkIsNotFollowed(folder, status);
    if (!reason.empty()) {
      error = EACCES;
      return;
    }
    std::string text;
    if (!LinkText(path, text)) {
      error = errno;
      return;
    }
    lastLink = path;
    path = !text.empty() && text[0] == '/' ? text : folder + text;
  }
}

std::string OutputTarget::WholeFolder() const
{
  return WholeFolderPath(folder);
}

bool OutputTarget::Is(const struct stat& other) const
{
  return (kind == Regular || kind == Other) && status.st_dev == other.st_dev &&
         status.st_ino == other.st_ino;
}
