#ifndef FOUNDATION_OUTPUTTARGET_H
#define FOUNDATION_OUTPUTTARGET_H

#include <sys/stat.h>

#include <deque>
#include <string>

#include "foundation/outputs/SharedDescriptor.h"

// The file an output name leads to, resolved once and carried through the
// check, the write and the commit. The name is walked part by part with
// descriptors (openat without following links), and the descriptor of the
// folder it ends in is held: the check, the write and the rename all take
// that folder, whatever is done to the path meanwhile. Every symbolic link
// the name passes through, in its folders and as its last part (a chain of
// them), is followed by the kernel's rules, so that a link's file is
// replaced and the link itself stays a link: at most 40 links, and a link
// in a sticky, world-writable folder (such as /tmp) only when its owner is
// the runner or the folder's owner, whatever the machine's
// fs.protected_symlinks says. Links the kernel follows by itself and whose
// text is no path (/proc/self/fd/1 of a pipe) end at what the kernel finds.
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
  // The last part of `path`: the name of the file in its folder.
  std::string FileName() const;
  // Whether the target is the file `other` describes.
  bool Is(const struct stat& other) const;
  // The folder that was walked to, held open (for its path only where it
  // cannot be read); -1 when Broken.
  int Folder() const { return heldFolder.Get(); }

  std::string name;   // as given
  std::string path;   // the folder walked to and the last part; no "." or ".." among the folders
  std::string folder; // the folder of `path` with its final '/', "" for the working folder
  Kind kind = Broken;
  int error = 0;           // errno when Broken
  std::string reason;      // when Broken, why, for "cannot be written: "
  struct stat status = {}; // of the file at `path` when Regular or Other
  bool kernelLink = false;  // `path` is a link only the kernel can follow

private:
  // A part of the name still to be walked; `fromLink` when a link's text gave it.
  struct Part
  {
    std::string text;
    bool fromLink;
  };
  // The last link met as the last part of the name: its folder, its name there, its path.
  struct LastLink
  {
    SharedDescriptor folder;
    std::string name, path;
  };

  // The parts of a link's text or of the name, empty ones left out; a final
  // "." where it ends with '/'.
  static std::deque<Part> PartsOf(const std::string& text, bool fromLink);
  // Walks `rest` from the folder open at `here` (whose path is `folder`).
  void Walk(SharedDescriptor here, std::deque<Part> rest);
  // The walk stops at `part`, a folder on the way that cannot be opened as
  // one (errno `failed`); `rest` the parts after it.
  void StopsAtFolderPart(const Part& part, const std::deque<Part>& rest, int failed,
                         const LastLink& link);
  // Where the last link's text led to nothing: what the kernel finds
  // through the link itself, if anything (then true).
  bool EndsThroughKernelLink(const LastLink& link);

  SharedDescriptor heldFolder;
};

// The folder part of a path with its final '/', "" when it has none.
std::string FolderOf(const std::string& path);

// Whether two descriptions are of the same file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

// `folder` (as FolderOf gives it) as a whole path without its final '/'.
std::string WholeFolderPath(const std::string& folder);

#endif
