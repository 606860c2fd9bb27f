#include "foundation/outputs/OutputTarget.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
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
  if (stat(FolderOrDot(folder).c_str(), &folderStatus) != 0)
    return "";
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folderStatus.st_mode & shared) != shared || link.st_uid == geteuid() ||
      link.st_uid == folderStatus.st_uid)
    return "";
  return "it is a link of another user (uid " + std::to_string(link.st_uid) +
         ") in the sticky, world-writable folder " + WholeFolderPath(folder) +
         ", which is not followed";
}
// The parts of a path between its slashes, empty ones left out.
std::deque<std::string> PartsOf(const std::string& path)
{
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start)
      parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}
} // namespace

bool OutputTarget::FollowFolderLinks(int& links)
{
  const std::string folderPart = FolderOf(path);
  std::deque<std::string> rest = PartsOf(folderPart);
  std::string done = !folderPart.empty() && folderPart[0] == '/' ? "/" : "";
  bool followed = false;
  while (!rest.empty()) {
    const std::string here = done + rest.front();
    rest.pop_front();
    struct stat link;
    if (lstat(here.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      // What is missing or no folder is found by the look-up of the whole path.
      done = here + "/";
      continue;
    }
    if (++links > kMostLinks) {
      error = ELOOP;
      return false;
    }
    reason = WhyLinkIsNotFollowed(done, link);
    std::string text;
    if (!reason.empty() || !LinkText(here, text)) {
      error = reason.empty() ? errno : EACCES;
      return false;
    }
    const std::deque<std::string> parts = PartsOf(text);
    rest.insert(rest.begin(), parts.begin(), parts.end());
    if (!text.empty() && text[0] == '/')
      done = "/";
    followed = true;
  }
  if (followed)
    path = done + path.substr(folderPart.size());
  return true;
}

std::string FolderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderOrDot(const std::string& folder)
{
  return folder.empty() ? "." : folder;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    // A link among the folders is followed by the same rules as the last
    // part, before the last part is looked at.
    if (!FollowFolderLinks(links))
      return;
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
    if (links >= kMostLinks) {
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

std::string OutputTarget::FolderOrDot() const
{
  return ::FolderOrDot(folder);
}

std::string OutputTarget::FileName() const
{
  return path.substr(folder.size());
}

bool OutputTarget::Is(const struct stat& other) const
{
  return (kind == Regular || kind == Other) && SameFile(status, other);
}
