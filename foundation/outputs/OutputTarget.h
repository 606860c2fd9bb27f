#ifndef FOUNDATION_OUTPUTTARGET_H
#define FOUNDATION_OUTPUTTARGET_H

#include <sys/stat.h>

#include <string>

// The file an output name leads to, resolved once and carried through the
// check, the write and the commit. Every symbolic link the name passes
// through, in its folders and as its last part (a chain of them), is
// followed by the kernel's rules, so that a link's file is replaced and the
// link itself stays a link: at most 40 links, and a link in a sticky,
// world-writable folder (such as /tmp) only when its owner is the runner or
// the folder's owner, whatever the machine's fs.protected_symlinks says.
// Links the kernel follows by itself and whose text is no path
// (/proc/self/fd/1 of a pipe) end at what the kernel finds.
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
  // The folder of `path` to open or ask about: "." for the working folder.
  std::string FolderOrDot() const;
  // The last part of `path`: the name of the file in its folder.
  std::string FileName() const;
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

private:
  // Replaces the links among the folders of `path` by what they lead to,
  // counting them in `links`; false (error and reason set) when one may not
  // be followed.
  bool FollowFolderLinks(int& links);
};

// The folder part of a path with its final '/', "" when it has none.
std::string FolderOf(const std::string& path);

// `folder` (as FolderOf gives it) to open or ask about: "." for "".
std::string FolderOrDot(const std::string& folder);

// Whether two descriptions are of the same file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// `folder` (as FolderOf gives it) as a whole path without its final '/'.
std::string WholeFolderPath(const std::string& folder);

#endif
