#ifndef FOUNDATION_REPLACINGFILE_H
#define FOUNDATION_REPLACINGFILE_H

#include <fcntl.h>

#include <string>

// An output file that appears under its name only when it is complete. It is
// written under a unique temporary name in the same folder (".name.XXXXXX")
// and Commit renames it over the name, so the name holds either the old file
// or the whole new one, never a cut one; without Commit the temporary file is
// removed. The new file gets the permission bits of a newly created file
// (0666 less the umask). A name that is something other than a regular file
// (a device such as /dev/null, a symbolic link) is opened and written in
// place, as before: renaming over it would replace the device or the link
// itself. An existing file that may not be written is not replaced.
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
  // errno of the failed creation.
  int Error() const { return error; }
  // Flushes the file to the disk, closes it and renames it to the name. False
  // (and the temporary file removed) when any of that fails.
  bool Commit();

  // Whether a ReplacingFile could be made for the name: 0, or the errno that
  // its creation fails with. The name itself is neither created nor changed,
  // and a temporary file made to find out is removed again.
  static int CheckCanBeMade(const char* name);

private:
  void Discard();

  std::string name;
  std::string temporaryName; // empty when written in place
  int descriptor;
  int error;
};

#endif
