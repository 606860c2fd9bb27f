#ifndef FOUNDATION_REPLACINGFILE_H
#define FOUNDATION_REPLACINGFILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "foundation/outputs/OutputDecision.h"
#include "foundation/outputs/OutputTarget.h"

// An output file that appears under its name only when it is complete. It
// writes to the target that was resolved (OutputTarget) and checked
// (CheckOutput) before the work, without resolving the name again; the
// rules' decision is taken once more on that target, since the work may
// have taken long. The file is written under a unique temporary name in
// the target's folder (".name.XXXXXX") and Commit renames it over the
// target, so the name holds either the old file or the whole new one, never
// a cut or mixed one; without Commit the temporary file is removed. A name
// that is a symbolic link was followed: the file the link leads to is
// replaced in its own folder, and the link stays. A replaced file keeps its
// permission bits (less the set-ID bits a write clears), and its owner and
// group as far as the runner may set them; a new file is made as an
// ordinary open(O_CREAT, 0666) makes it (umask or the folder's default
// access list), also where the old file has been moved away since the
// check. The folder is the one the target's walk held: the temporary file,
// the look at the old file, the rename and the sync all happen in it,
// whatever is done to the path meanwhile. A device or other non-regular target is
// opened and written in place: renaming over it would replace the device
// itself.
class ReplacingFile
{
public:
  // accessMode is O_WRONLY or O_RDWR (for writers that read back what they wrote).
  explicit ReplacingFile(const OutputTarget& target, int accessMode = O_WRONLY,
                         const OutputRules& rules = OutputRules());
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool IsOpen() const { return descriptor >= 0; }
  // The file to write, positioned at its start; -1 when it could not be made.
  int Descriptor() const { return descriptor; }
  // Why the file could not be made or committed; error 0 when it could.
  const OutputRefusal& Refusal() const { return refusal; }
  int Error() const { return refusal.error; }
  // Flushes the file to the disk, closes it, renames it to the target and
  // syncs the folder. False (and the temporary file removed) when any of
  // that fails or the target's name has become the file the rules keep.
  bool Commit();

private:
  void MakeTemporaryFile();
  void Discard();
  void Fail(int error);
  bool CommitInPlace();
  // An old file moved away since the check (kept as a backup, say) leaves
  // its name free: the output is then made as a new file.
  void NoticeFreedName();
  // What the target's name in its folder is now: an old regular file to
  // replace (`replacing` and `oldFile` set) or nothing; anything else is
  // refused.
  void LookAtOldFile();

  OutputTarget target;
  OutputRules rules;
  bool replacing = false;     // an old file is replaced
  struct stat oldFile = {};   // the replaced file, whose owner and mode are kept
  int folderDescriptor = -1; // the target's folder, when a file is made there
  std::string temporaryName; // its name in that folder; empty when written in place
  int descriptor = -1;
  OutputRefusal refusal;
};

#endif
