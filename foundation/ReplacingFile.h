#ifndef FOUNDATION_REPLACINGFILE_H
#define FOUNDATION_REPLACINGFILE_H

#include <fcntl.h>
#include <sys/types.h>

#include <string>

#include "foundation/OutputTarget.h"

// An output file that appears under its name only when it is complete. It is
// written under a unique temporary name in the same folder (".name.XXXXXX")
// and Commit renames it over the name, so the name holds either the old file
// or the whole new one, never a cut or mixed one; without Commit the
// temporary file is removed. A name that is a symbolic link is followed: the
// file the link leads to is replaced in its own folder, and the link stays.
// A replaced file keeps its permission bits, and its owner and group as far
// as the runner may set them; a new file gets the bits of a newly created
// file (0666 less the umask). A name that leads to something other than a
// regular file (a device such as /dev/null) is opened and written in place:
// renaming over it would replace the device itself. An existing file that
// may not be written is not replaced.
class ReplacingFile
{
public:
  // accessMode is O_WRONLY or O_RDWR (for writers that read back what they wrote).
  explicit ReplacingFile(const char* name, int accessMode = O_WRONLY);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool IsOpen() const { return descriptor >= 0; }
  // The file to write, positioned at its start; -1 when it could not be made.
  int Descriptor() const { return descriptor; }
  // errno of the failed creation, or of the failed Commit.
  int Error() const { return error; }
  // Flushes the file to the disk, closes it and renames it to the name. False
  // (and the temporary file removed) when any of that fails.
  bool Commit();

  // Whether a ReplacingFile could be made for the name and renamed over it:
  // 0, or the errno that this fails with. The name itself is neither created
  // nor changed, and a temporary file made to find out is removed again.
  static int CheckCanBeMade(const char* name);
  // The same check, as a reason to print after "cannot be written: "; ""
  // when the file can be made.
  static std::string WhyCannotBeMade(const char* name);

private:
  void Discard();
  // Gives the finished temporary file the owner and bits it is to have.
  void SetOwnerAndMode() const;

  OutputTarget target;
  std::string temporaryName; // empty when written in place
  int descriptor;
  int error;
};

#endif
