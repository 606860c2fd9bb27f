/*
 * Gives libtiff read, write, seek and size procedures on a borrowed descriptor, each of which
 * records the first error it meets in the object through Remember. Open passes `this` as libtiff's
 * client handle, and FileOf turns that handle back into the object inside every callback. Close
 * leaves the descriptor open, and Map refuses mapping.
 */
#include "foundation/tiff/CheckedTiffFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "foundation/outputs/WriteWhole.h"

namespace
{
CheckedTiffFile& FileOf(thandle_t self)
{
  return *static_cast<CheckedTiffFile*>(self);
}
} // namespace

TIFF* CheckedTiffFile::Open(const char* name, const char* mode)
{
  return TIFFClientOpen(name, mode, static_cast<thandle_t>(this), Read, Write, Seek, Close, Size,
                        Map, Unmap);
}

// Only the first failure is kept; a zero error is stored as EIO so that Failed() still reports the
// failure.
void CheckedTiffFile::Remember(int error)
{
  if (error_ == 0)
    error_ = error == 0 ? EIO : error;
}

// A read that ends early at the end of the file is no failure: libtiff
// checks the count it gets.
tmsize_t CheckedTiffFile::Read(thandle_t self, void* buffer, tmsize_t size)
{
  CheckedTiffFile& file = FileOf(self);
  char* next = static_cast<char*>(buffer);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(file.descriptor_, next + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      file.Remember(errno);
      return -1;
    }
    // End of file: return the bytes read so far, possibly 0.
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

// Writes all of the buffer or records why not.
tmsize_t CheckedTiffFile::Write(thandle_t self, void* buffer, tmsize_t size)
{
  CheckedTiffFile& file = FileOf(self);
  const int error =
      WriteWhole(file.descriptor_, static_cast<const char*>(buffer), static_cast<std::size_t>(size));
  if (error != 0) {
    file.Remember(error);
    return -1;
  }
  return size;
}

toff_t CheckedTiffFile::Seek(thandle_t self, toff_t offset, int whence)
{
  CheckedTiffFile& file = FileOf(self);
  // A larger offset would turn negative in the cast to off_t, so it is refused with EINVAL before
  // lseek.
  if (offset > static_cast<toff_t>(std::numeric_limits<off_t>::max())) {
    file.Remember(EINVAL);
    return static_cast<toff_t>(-1);
  }
  const off_t at = ::lseek(file.descriptor_, static_cast<off_t>(offset), whence);
  if (at < 0) {
    file.Remember(errno);
    return static_cast<toff_t>(-1);
  }
  return static_cast<toff_t>(at);
}

// The descriptor belongs to the caller.
int CheckedTiffFile::Close(thandle_t)
{
  return 0;
}

toff_t CheckedTiffFile::Size(thandle_t self)
{
  CheckedTiffFile& file = FileOf(self);
  struct stat status;
  // On failure the size reported to libtiff is 0, and the errno is recorded.
  if (::fstat(file.descriptor_, &status) != 0) {
    file.Remember(errno);
    return 0;
  }
  return static_cast<toff_t>(status.st_size);
}

// No memory mapping: every byte goes through Read.
int CheckedTiffFile::Map(thandle_t, void**, toff_t*)
{
  return 0;
}

void CheckedTiffFile::Unmap(thandle_t, void*, toff_t)
{
}
