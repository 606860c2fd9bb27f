#include "foundation/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace
{
// Room for the leading dot and the suffix within a file name's 255 bytes.
constexpr std::size_t kLongestStem = 240;

// Only an absent name or a regular file is replaced through a temporary
// file; anything else under the name is written in place.
bool IsReplaced(const char* name)
{
  struct stat status;
  return lstat(name, &status) != 0 || S_ISREG(status.st_mode);
}

bool IsLink(const char* name)
{
  struct stat status;
  return lstat(name, &status) == 0 && S_ISLNK(status.st_mode);
}

// An existing file that may not be written keeps the name: replacing it
// would overwrite what an ordinary open refuses to.
int WhyExistingFileIsKept(const char* name)
{
  if (access(name, F_OK) != 0 || access(name, W_OK) == 0)
    return 0;
  return errno;
}

// The name's folder and ".name.XXXXXX" for mkstemp.
std::string TemporaryPattern(const std::string& name)
{
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string stem = name.substr(folder.size(), kLongestStem);
  return folder + "." + stem + ".XXXXXX";
}

// Gives a file made by mkstemp (0600) the bits an ordinary creation would.
void SetCreationMode(int descriptor)
{
  const mode_t mask = umask(0);
  umask(mask);
  // Best effort: on file systems without Unix modes this may fail harmlessly.
  (void)fchmod(descriptor, 0666 & ~mask);
}
} // namespace

ReplacingFile::ReplacingFile(const char* fileName, int accessMode)
    : name(fileName), descriptor(-1), error(0)
{
  if (name.empty())
  {
    // As open("") fails: a temporary file would only move the failure to
    // the rename, after all the writing.
    error = ENOENT;
    return;
  }
  if (!IsReplaced(fileName))
  {
    descriptor = open(fileName, accessMode | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
      error = errno;
    return;
  }
  error = WhyExistingFileIsKept(fileName);
  if (error != 0)
    return;
  temporaryName = TemporaryPattern(name);
  descriptor = mkostemp(temporaryName.data(), O_CLOEXEC);
  if (descriptor < 0)
  {
    error = errno;
    temporaryName.clear();
    return;
  }
  SetCreationMode(descriptor);
}

ReplacingFile::~ReplacingFile()
{
  Discard();
}

bool ReplacingFile::Commit()
{
  if (descriptor < 0)
    return false;
  if (temporaryName.empty())
  {
    const bool closed = close(descriptor) == 0;
    descriptor = -1;
    return closed;
  }
  const bool stored = fsync(descriptor) == 0;
  const bool closed = close(descriptor) == 0;
  descriptor = -1;
  if (stored && closed && std::rename(temporaryName.c_str(), name.c_str()) == 0)
  {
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
  if (!IsReplaced(fileName))
  {
    // Opened as it is, neither created nor truncated; a pipe without a
    // reader is refused instead of waited for.
    const int descriptor = open(fileName, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
      // A link to a file not yet made: the write creates it through the
      // link, and only the write can tell whether that works.
      const int error = errno;
      return error == ENOENT && IsLink(fileName) ? 0 : error;
    }
    close(descriptor);
    return 0;
  }
  ReplacingFile probe(fileName);
  return probe.Error();
}
