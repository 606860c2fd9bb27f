#ifndef FOUNDATION_OUTPUTTARGET_H
#define FOUNDATION_OUTPUTTARGET_H

#include <sys/stat.h>

#include <string>

// The file an output name leads to, resolved once and carried through the
// check, the write and the commit. Symbolic links of the name's last part
// are followed (a chain of them) by the kernel's rules, so that a link's file
// is replaced and the link itself stays a link: at most 40 links, and a link
// in a sticky, world-writable folder (such as /tmp) only when its owner is
// the runner or the folder's owner, whatever the machine's
// fs.protected_symlinks says. Links the kernel follows by itself and whose
// text is no path (/proc/self/fd/1 of a pipe) end at what the kernel finds.
// The folders on the way are left to the system.
struct OutputTarget
{
  enum Kind
  {
    Absent,  // nothing there yet: the file is made
    Regular, // a regular file, replaced as a whole
    Other,   // a device, pipe, folder or socket: written in place, if at all
    Broken   // the name cannot be followed: `error` and `reason` say why
  };

  explicit OutputTarget(const char* name);

  // The folder of `path` as a whole path, for messages: the working folder
  // is named by its path, not by ".".
  std::string WholeFolder() const;
  // Whether the target is the file `other` describes.
  bool Is(const struct stat& other) const;

  std::string name;   // as given
  std::string path;   // the name after the links; the name itself if it is none
  std::string folder; // the folder of `path` with its final '/', "" for the working folder
  Kind kind = Broken;
  int error = 0;           // errno when Broken
  std::string reason;      // when Broken, why, for "cannot be written: "
  struct stat status = {}; // of the file at `path` when Regular or Other
  bool kernelLink = false;  // `path` is a link only the kernel can follow
};

// The folder part of a path with its final '/', "" when it has none.
std::string FolderOf(const std::string& path);

// `folder` (as FolderOf gives it) as a whole path without its final '/'.
std::string WholeFolderPath(const std::string& folder);

#endif
