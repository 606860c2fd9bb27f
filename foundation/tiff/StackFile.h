#ifndef FOUNDATION_STACKFILE_H
#define FOUNDATION_STACKFILE_H

#include <string>

// A stack file opened for reading, checked to be a regular file first. Opening a
// pipe waits for a writer, and a folder, a socket or a device is no stack: the
// kind is asked before the file is opened, the open does not wait
// (O_NONBLOCK), and the kind is asked again of the open descriptor, so a file
// swapped in between is caught too.
class StackFile
{
public:
  explicit StackFile(const char* path);
  ~StackFile();
  StackFile(const StackFile&) = delete;
  StackFile& operator=(const StackFile&) = delete;

  // errno of a failed look-up or open; 0 when the file is open or is not a
  // regular file.
  int Error() const { return error_; }
  // "it is a pipe, not a file" (a folder, a socket, a device) for a file that
  // is not a regular file; "" otherwise.
  const std::string& NotAFile() const { return notAFile_; }
  // The open descriptor, -1 when there is none.
  int Descriptor() const { return descriptor_; }
  // Gives the descriptor up to a new owner (libtiff, which closes it).
  int Release();

private:
  int descriptor_ = -1;
  int error_ = 0;
  std::string notAFile_;
};

#endif
