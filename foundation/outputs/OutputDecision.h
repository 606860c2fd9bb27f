#ifndef FOUNDATION_OUTPUTDECISION_H
#define FOUNDATION_OUTPUTDECISION_H

#include <sys/stat.h>

#include <string>

#include "foundation/outputs/OutputTarget.h"

// A file an output must never replace (the tracer's input stack), known by
// its identity (device and inode) taken when it was opened, so that renaming
// it meanwhile does not hide it. Its name is for messages only.
struct KeptFile
{
  std::string name;
  bool known = false; // false: nothing is kept (or the file could not be found)
  struct stat identity = {};

  // The file the name leads to now; unknown when it cannot be found.
  static KeptFile At(const std::string& name);
  // Whether `other` describes the kept file.
  bool Is(const struct stat& other) const { return known && SameFile(identity, other); }
};

// What an output of a program may be (each program's rules:
// ProgramOutputRules.h). Every output goes through one decision on its
// resolved target, before the work (CheckOutput) and again when it is
// written (ReplacingFile), so the two cannot disagree.
struct OutputRules
{
  // What the output holds, for reasons such as "it is a pipe, which cannot
  // hold a TIFF stack".
  const char* content = "the output";
  // What messages call it, before its name.
  const char* subject = "The output file";
  // Pipes and character devices are written in place where allowed; a file
  // that is sought in (a TIFF stack) needs a regular file. A block device is
  // never an output: its size is fixed and its old content would show
  // through past what was written.
  bool pipes = true;
  bool characterDevices = true;
  // The file the output must never replace, if any.
  KeptFile keep;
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
  // The refusal of a call that failed with `error`, said as strerror says it.
  static OutputRefusal OfError(int error);
  // The line that says it of the output `name`: the rules' subject, the
  // name, " cannot be written: ", the reason and ".".
  std::string Sentence(const OutputRules& rules, const std::string& name) const;
};

// The refusal when the target's name in its folder, looked at just now and
// described by `now`, is the file the rules keep; nothing when it is not.
OutputRefusal KeptFileRefusal(const struct stat& now, const OutputRules& rules);

// The rules' verdict on a resolved target, from what the file system tells
// without making a file: the target's kind (a block device never), the file
// kept (by its identity), standard output, marks (immutable, append-only,
// read without read access) of the file and its folder, sticky folders, the
// length of a new name and the write permission of an old file.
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
// target that was decided on; then clears the non-blocking mode. Sets
// `descriptor` and returns no refusal, or leaves it -1 and says why.
OutputRefusal OpenInPlace(const OutputTarget& target, int accessMode, int& descriptor);

// The refusal of a target whose name in its folder is no longer the file
// that was resolved.
OutputRefusal ReplacedMeanwhile();

#endif
