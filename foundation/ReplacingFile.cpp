#include "foundation/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// Room for the leading dot and the suffix within a file name's 255 bytes.
constexpr std::size_t kLongestStem = 240;

std::string FileNameOf(const OutputTarget& target)
{
  return target.path.substr(target.folder.size());
}

// An existing file that may not be written keeps the name: replacing it
// would overwrite what an ordinary open refuses to.
int WhyExistingFileIsKept(const OutputTarget& target)
{
  if (target.kind != OutputTarget::Regular || access(target.path.c_str(), W_OK) == 0)
    return 0;
  return errno;
}

// A new name longer than its folder's file system allows would only fail at
// the rename, after all the writing.
int WhyNewNameIsRefused(const OutputTarget& target)
{
  if (target.kind != OutputTarget::Absent)
    return 0;
  errno = 0;
  const long longest = pathconf(target.folder.empty() ? "." : target.folder.c_str(), _PC_NAME_MAX);
  if (longest < 0)
    return errno == 0 ? 0 : errno; // no limit, or a missing folder that mkstemp reports
  return FileNameOf(target).size() > static_cast<std::size_t>(longest) ? ENAMETOOLONG : 0;
}

// The target's folder and ".name.XXXXXX" for mkstemp.
std::string TemporaryPattern(const OutputTarget& target)
{
  return target.folder + "." + FileNameOf(target).substr(0, kLongestStem) + ".XXXXXX";
}
} // namespace

ReplacingFile::ReplacingFile(const char* fileName, int accessMode)
    : target(fileName), descriptor(-1), error(0)
{
  switch (target.kind) {
  case OutputTarget::Broken:
    error = target.error;
    return;
  case OutputTarget::Other:
    descriptor = open(target.path.c_str(), accessMode | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
      error = errno;
    return;
  case OutputTarget::Absent:
  case OutputTarget::Regular:
    break;
  }
  error = WhyExistingFileIsKept(target);
  if (error == 0)
    error = WhyNewNameIsRefused(target);
  if (error == 0 && !WhyNotRenamedOver(target).empty())
    error = EPERM;
  if (error != 0)
    return;
  temporaryName = TemporaryPattern(target);
  descriptor = mkostemp(temporaryName.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    temporaryName.clear();
  }
}

ReplacingFile::~ReplacingFile()
{
  Discard();
}

void ReplacingFile::SetOwnerAndMode() const
{
  // Best effort: on file systems without Unix modes this may fail harmlessly,
  // and then the file keeps mkstemp's private 0600.
  if (target.kind == OutputTarget::Absent) {
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(descriptor, 0666 & ~mask);
    return;
  }
  // The owner first: changing it clears the set-user and set-group bits.
  const struct stat& old = target.status;
  if (fchown(descriptor, old.st_uid, old.st_gid) != 0)
    (void)fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
  (void)fchmod(descriptor, old.st_mode & 07777);
}

bool ReplacingFile::Commit()
{
  if (descriptor < 0)
    return false;
  if (temporaryName.empty()) {
    const bool closed = close(descriptor) == 0;
    error = closed ? 0 : errno;
    descriptor = -1;
    return closed;
  }
  SetOwnerAndMode();
  bool done = fsync(descriptor) == 0;
  error = done ? 0 : errno;
  if (close(descriptor) != 0 && done) {
    done = false;
    error = errno;
  }
  descriptor = -1;
  if (done && std::rename(temporaryName.c_str(), target.path.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (done) {
    temporaryName.clear();
    return true;
  }
  Discard();
  return false;
}

void ReplacingFile::Discard()
{
  if (descriptor >= 0)
    close(descriptor);
  descriptor = -1;
  if (!temporaryName.empty())
    unlink(temporaryName.c_str());
  temporaryName.clear();
}

int ReplacingFile::CheckCanBeMade(const char* fileName)
{
  const OutputTarget target(fileName);
  if (target.kind == OutputTarget::Broken)
    return target.error;
  if (target.kind == OutputTarget::Other) {
    // Opened as it is, neither created nor truncated; a pipe without a
    // reader is refused instead of waited for.
    const int descriptor =
        open(target.path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
      return errno;
    close(descriptor);
    return 0;
  }
  ReplacingFile probe(fileName);
  return probe.Error();
}

std::string ReplacingFile::WhyCannotBeMade(const char* fileName)
{
  const int error = CheckCanBeMade(fileName);
  if (error == 0)
    return "";
  const OutputTarget target(fileName);
  const bool followed = fileName != nullptr && target.path != fileName;
  if (error == ENOENT && (target.kind == OutputTarget::Absent || target.kind == OutputTarget::Broken)
      && !target.folder.empty()) {
    const std::string folder = target.folder.substr(0, target.folder.size() - 1);
    return followed ? "it is a link into the folder " + folder + ", which does not exist"
                    : "the folder " + folder + " does not exist";
  }
  if (error == EPERM) {
    const std::string why = WhyNotRenamedOver(target);
    if (!why.empty())
      return why;
  }
  return std::strerror(error);
}
