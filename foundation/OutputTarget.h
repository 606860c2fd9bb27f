#ifndef FOUNDATION_OUTPUTTARGET_H
#define FOUNDATION_OUTPUTTARGET_H

#include <sys/stat.h>

#include <string>

// The file an output name leads to. Symbolic links of the name's last part
// are followed (a chain of them, as open would), so that a link's file is
// replaced and the link itself stays a link. The folders on the way are
// left to the system.
struct OutputTarget
{
  enum Kind
  {
    Absent,  // nothing there yet: the file is made
    Regular, // a regular file, replaced as a whole
    Other,   // a device, pipe, folder or socket: written in place, if at all
    Broken   // the name cannot be followed: `error` says why
  };

  explicit OutputTarget(const char* name);

  std::string path;  // the name after the links; the name itself if it is none
  std::string folder; // the folder of `path`, "" for the working folder
  Kind kind = Broken;
  int error = 0;       // errno when Broken
  struct stat status = {}; // of the file at `path` when Regular or Other
};

// "" when the regular file of `target` may be replaced by a rename in its
// folder, else why the rename would fail (with EPERM): a file marked
// immutable or append-only, in a folder so marked, or owned by another user
// in a sticky folder (such as /tmp) that the runner does not own either.
// Neither the file nor the folder is changed.
std::string WhyNotRenamedOver(const OutputTarget& target);

// True when the target is the regular file that standard output goes to: a
// program writing it would mix its own printed lines into its output.
bool IsStandardOutputFile(const OutputTarget& target);

#endif
