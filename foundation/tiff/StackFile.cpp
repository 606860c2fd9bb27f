/*
 * Checks with stat that the path is a regular file, opens it read-only, then checks the open
 * descriptor again with fstat. A failed look-up or open leaves errno in error_, another kind of
 * file leaves its wording in notAFile_, and either way no descriptor is kept. The destructor
 * closes the descriptor unless Release has handed it on.
 */
#include "foundation/tiff/StackFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// Why a file of this mode is no stack; "" for a regular file.
std::string NotAFileReason(mode_t mode)
{
  if (S_ISREG(mode))
    return "";
  const char* kind = S_ISFIFO(mode)                   ? "a pipe"
                     : S_ISDIR(mode)                  ? "a folder"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : nullptr;
  // Kinds not named above, such as typed memory objects on some systems, get the general wording.
  if (kind == nullptr)
    return "it is not a regular file";
  return std::string("it is ") + kind + ", not a file";
}
} // namespace

StackFile::StackFile(const char* path)
{
  struct stat status;
  if (::stat(path, &status) != 0)
  {
    error_ = errno;
    return;
  }
  notAFile_ = NotAFileReason(status.st_mode);
  if (!notAFile_.empty())
    return;
  // O_NONBLOCK keeps the open from waiting if a pipe was swapped in after stat.
  descriptor_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0)
  {
    error_ = errno;
    return;
  }
  if (::fstat(descriptor_, &status) != 0)
    error_ = errno;
  else
    notAFile_ = NotAFileReason(status.st_mode);
  // Either failure closes the descriptor, so the object never holds one for a file it refuses.
  if (error_ != 0 || !notAFile_.empty())
  {
    ::close(descriptor_);
    descriptor_ = -1;
    return;
  }
  // Reads of a regular file never wait; the flag is dropped all the same.
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
}

StackFile::~StackFile()
{
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

int StackFile::Release()
{
  const int descriptor = descriptor_;
  // The destructor then skips the close, leaving the descriptor to its new owner.
  descriptor_ = -1;
  return descriptor;
}
