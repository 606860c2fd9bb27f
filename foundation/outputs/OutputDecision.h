#ifndef FOUNDATION_OUTPUTDECISION_H
#define FOUNDATION_OUTPUTDECISION_H

#include <string>

#include "foundation/outputs/OutputTarget.h"

// What an output of a program may be. Every output goes through one
// decision, before the work (OutputCheck) and again when it is written
// (ReplacingFile), so the two cannot disagree.
struct OutputRules
{
  // What the output holds, for reasons such as "it is a pipe, which cannot
  // hold a TIFF stack".
  const char* content = "the output";
  // Pipes and character devices are written in place where allowed; a file
  // that is sought in (a TIFF stack) needs a regular file or a block device.
  bool pipes = true;
  bool characterDevices = true;
  // A file the output must never replace (the tracer's input stack), or
  // null.
  const char* keep = nullptr;
};

// Why an output is refused, or nothing (error 0).
struct OutputRefusal
{
  enum What
  {
    None,
    StandardOutput, // the regular file the program's standard output goes to
    KeptFile,       // the file the rules keep
    Other
  };

  What what = None;
  int error = 0;      // the errno a write would fail with
  std::string reason; // what to print after "cannot be written: "

  explicit operator bool() const { return error != 0; }
  static OutputRefusal Because(int error, std::string reason, What what = Other);
};

// The rules' verdict on a resolved target, from what the file system tells
// without making a file: the target's kind, the file kept, standard output,
// marks (immutable, append-only) of the file and its folder, sticky folders,
// the length of a new name and the write permission of an old file.
OutputRefusal Decide(const OutputTarget& target, const OutputRules& rules);

// Decide, then whether the file could really be made: a device is opened as
// it is (without creating, truncating, blocking or following a link) and
// must be the one decided on; in a folder an unnamed file is made and
// dropped (or, where the file system cannot, write access is asked). The
// name is neither created nor changed, and no file of the check's own is
// ever left behind.
OutputRefusal CheckOutput(const OutputTarget& target, const OutputRules& rules);

// Opens the device, pipe or other non-regular target for writing without
// creating or truncating it, without blocking, following a final link or
// becoming the controlling terminal, and only when the opened file is the
// target that was decided on; then clears the non-blocking mode. The
// descriptor, or -1 with errno set (ESTALE when it is another file).
int OpenInPlace(const OutputTarget& target, int accessMode);

#endif
