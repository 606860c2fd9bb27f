#include "foundation/outputs/OutputTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
// As many links as the kernel follows in one path before ELOOP.
constexpr int kMostLinks = 40;

// The part `part` of the folder open at `folder`, opened for its path only,
// a link as the link itself.
int OpenPart(int folder, const std::string& part)
{
  return openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int OpenFolderPath(const char* path)
{
  return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The text of the link open at `link` (for its path); false with errno set
// when unreadable.
bool LinkText(int link, std::string& text)
{
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlinkat(link, "", buffer.data(), buffer.size());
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
// files. "" when the link `link` describes, in the folder open at `folder`
// (whose path is `folderPath`), may be followed; otherwise why not, with
// `error` set. A folder that cannot be looked at follows no link.
std::string WhyLinkIsNotFollowed(int folder, const std::string& folderPath,
                                 const struct stat& link, int& error)
{
  struct stat folderStatus;
  if (fstat(folder, &folderStatus) != 0) {
    error = errno;
    return std::strerror(error);
  }
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folderStatus.st_mode & shared) != shared || link.st_uid == geteuid() ||
      link.st_uid == folderStatus.st_uid)
    return "";
  error = EACCES;
  return "it is a link of another user (uid " + std::to_string(link.st_uid) +
         ") in the sticky, world-writable folder " + WholeFolderPath(folderPath) +
         ", which is not followed";
}

// The working folder's whole path; "" when it cannot be known (deleted).
std::string WorkingFolder()
{
  std::vector<char> working(4096);
  while (getcwd(working.data(), working.size()) == nullptr) {
    if (errno != ERANGE)
      return "";
    working.resize(working.size() * 2);
  }
  return working.data();
}

bool EndsWith(const std::string& text, const std::string& end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// `folder` (as FolderOf gives it) after stepping into its part `part`:
// "." stays, ".." goes up (from the working folder by its whole path).
std::string Entered(const std::string& folder, const std::string& part)
{
  if (part == ".")
    return folder;
  if (part != "..")
    return folder + part + "/";
  std::string whole = folder;
  if (whole.empty()) {
    const std::string working = WorkingFolder();
    if (working.empty())
      return "../";
    whole = working == "/" ? working : working + "/";
  }
  if (whole == "/")
    return whole;
  if (whole == "../" || EndsWith(whole, "/../"))
    return whole + "../";
  const std::size_t slash = whole.rfind('/', whole.size() - 2);
  return slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
}
} // namespace

std::deque<OutputTarget::Part> OutputTarget::PartsOf(const std::string& text, bool fromLink)
{
  std::deque<Part> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    if (slash > start)
      parts.push_back({text.substr(start, slash - start), fromLink});
    start = slash + 1;
  }
  // A final '/' asks for a folder, as the kernel takes it.
  if (parts.empty() || text.back() == '/')
    parts.push_back({".", fromLink});
  return parts;
}

OutputTarget::OutputTarget(const char* given) : name(given == nullptr ? "" : given), path(name)
{
  if (name.empty()) {
    error = ENOENT;
    return;
  }
  const bool absolute = name[0] == '/';
  folder = absolute ? "/" : "";
  SharedDescriptor start(OpenFolderPath(absolute ? "/" : "."));
  if (start.Get() < 0) {
    error = errno;
    return;
  }
  Walk(start, PartsOf(name, false));
}

void OutputTarget::Walk(SharedDescriptor here, std::deque<Part> rest)
{
  LastLink lastLink;
  int links = 0;
  while (!rest.empty()) {
    const Part part = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    if (!last && part.text == ".")
      continue;
    if (!last && part.text == "..") {
      SharedDescriptor up(openat(here.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (up.Get() < 0)
        return StopsAtFolderPart(part, rest, errno, lastLink);
      here = up;
      folder = Entered(folder, part.text);
      continue;
    }
    const SharedDescriptor opened(OpenPart(here.Get(), part.text));
    struct stat found;
    if (opened.Get() < 0 || fstat(opened.Get(), &found) != 0) {
      const int failed = errno;
      if (!last)
        return StopsAtFolderPart(part, rest, failed, lastLink);
      if (failed != ENOENT || !EndsThroughKernelLink(lastLink)) {
        path = folder + part.text;
        error = failed;
        if (failed == ENOENT) {
          // Nothing there yet: the file is made in this folder.
          error = 0;
          kind = Absent;
          heldFolder = here;
        }
      }
      return;
    }
    if (!S_ISLNK(found.st_mode)) {
      if (last) {
        path = folder + part.text;
        status = found;
        kind = S_ISREG(found.st_mode) ? Regular : Other;
        heldFolder = here;
        return;
      }
      if (!S_ISDIR(found.st_mode))
        return StopsAtFolderPart(part, rest, ENOTDIR, lastLink);
      here = opened;
      folder = Entered(folder, part.text);
      continue;
    }
    if (++links > kMostLinks) {
      error = ELOOP;
      return;
    }
    reason = WhyLinkIsNotFollowed(here.Get(), folder, found, error);
    if (!reason.empty())
      return;
    std::string text;
    if (!LinkText(opened.Get(), text)) {
      error = errno;
      return;
    }
    if (last)
      lastLink = {here, part.text, folder + part.text};
    if (!text.empty() && text[0] == '/') {
      here = SharedDescriptor(OpenFolderPath("/"));
      folder = "/";
      if (here.Get() < 0) {
        error = errno;
        return;
      }
    }
    const std::deque<Part> parts = PartsOf(text, true);
    rest.insert(rest.begin(), parts.begin(), parts.end());
  }
}

void OutputTarget::StopsAtFolderPart(const Part& part, const std::deque<Part>& rest, int failed,
                                     const LastLink& link)
{
  if (failed == ENOENT && EndsThroughKernelLink(link))
    return;
  error = failed;
  // The folder named is the whole folder part, up to a ".." that would
  // step back out of what is missing.
  folder = Entered(folder, part.text);
  for (std::size_t i = 0; i + 1 < rest.size() && rest[i].text != ".."; ++i)
    folder = Entered(folder, rest[i].text);
  path = folder + rest.back().text;
  if (failed == ENOENT)
    reason = part.fromLink ? "it is a link into the folder " + WholeFolder() + ", which does not exist"
                           : "the folder " + WholeFolder() + " does not exist";
}

bool OutputTarget::EndsThroughKernelLink(const LastLink& link)
{
  // A link whose text is no path (a pipe's /proc/self/fd entry) still leads
  // somewhere for the kernel.
  struct stat found;
  if (link.folder.Get() < 0 || fstatat(link.folder.Get(), link.name.c_str(), &found, 0) != 0)
    return false;
  path = link.path;
  folder = FolderOf(path);
  status = found;
  if (S_ISREG(found.st_mode)) {
    error = ENOENT;
    reason = "it leads through " + link.path + " to a file that no longer has a name";
    return true;
  }
  heldFolder = link.folder;
  error = 0;
  kind = Other;
  kernelLink = true;
  return true;
}

std::string FolderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string WholeFolderPath(const std::string& folder)
{
  std::string whole = folder;
  if (whole.empty() || whole[0] != '/') {
    const std::string cwd = WorkingFolder();
    if (cwd.empty())
      return whole.empty() ? "." : whole.substr(0, whole.size() - 1);
    whole = whole.empty() ? cwd : (cwd == "/" ? "" : cwd) + "/" + whole;
  }
  while (whole.size() > 1 && whole.back() == '/')
    whole.pop_back();
  return whole;
}

std::string OutputTarget::WholeFolder() const
{
  return WholeFolderPath(folder);
}

std::string OutputTarget::FileName() const
{
  return path.substr(folder.size());
}

bool OutputTarget::Is(const struct stat& other) const
{
  return (kind == Regular || kind == Other) && SameFile(status, other);
}
