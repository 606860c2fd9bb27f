#include "foundation/outputs/KeptAccessList.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "foundation/outputs/KeptOwnership.h"
#include "foundation/outputs/SharedDescriptor.h"

namespace
{
// An access list read by libacl, freed with it.
class AccessList
{
public:
  explicit AccessList(acl_t list) : list(list) {}
  ~AccessList()
  {
    if (list != nullptr)
      acl_free(list);
  }
  AccessList(const AccessList&) = delete;
  AccessList& operator=(const AccessList&) = delete;

  acl_t Get() const { return list; }
  // Whether it holds more than the permission bits say.
  bool IsExtended() const { return list != nullptr && acl_equiv_mode(list, nullptr) == 1; }
  // What the owning group may do, as the three bits of a mode's group: its
  // entry within the mask, where the list has one.
  unsigned GroupMayDo() const { return Permissions(ACL_GROUP_OBJ, 0) & Permissions(ACL_MASK, 7); }

private:
  // The permissions of the entry tagged `tag`, as three bits; `absent`
  // where the list has none.
  unsigned Permissions(acl_tag_t tag, unsigned absent) const
  {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t entryTag;
      acl_permset_t permissions;
      if (acl_get_tag_type(entry, &entryTag) != 0 || entryTag != tag ||
          acl_get_permset(entry, &permissions) != 0)
        continue;
      return (acl_get_perm(permissions, ACL_READ) == 1 ? 4u : 0u) |
             (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2u : 0u) |
             (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1u : 0u);
    }
    return absent;
  }

  acl_t list;
};

// The access list of the file `name` in the folder open at `folder`, so
// that it is the file of the folder that was resolved. It is read from the
// file opened for reading where the runner may; without read access (a file
// of mode 0200), getxattr needs only the path, taken through /proc from the
// file's O_PATH descriptor. Null with errno set when it cannot be read:
// ENOTSUP where the file system has no lists (a file without one gives the
// list its mode makes), ENOENT where the name no longer holds the old file
// `old` (moved away or replaced during the work).
acl_t ReadAccessList(int folder, const std::string& name, const struct stat& old)
{
  const SharedDescriptor path(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (path.Get() < 0)
    return nullptr;
  struct stat found;
  if (fstat(path.Get(), &found) != 0)
    return nullptr;
  if (found.st_dev != old.st_dev || found.st_ino != old.st_ino) {
    errno = ENOENT;
    return nullptr;
  }
  if (S_ISREG(found.st_mode)) {
    // O_NONBLOCK: a file swapped in meanwhile that is not regular must not
    // block the open.
    const SharedDescriptor readable(openat(folder, name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (readable.Get() >= 0 && fstat(readable.Get(), &opened) == 0 &&
        opened.st_dev == found.st_dev && opened.st_ino == found.st_ino)
      return acl_get_fd(readable.Get());
  }
  const std::string procPath = "/proc/self/fd/" + std::to_string(path.Get());
  return acl_get_file(procPath.c_str(), ACL_TYPE_ACCESS);
}

// Whether the new file open at `descriptor` may hold entries beyond its bits
// (given by its folder's default list), also where its list cannot be read.
bool MayHaveEntries(int descriptor)
{
  const AccessList list(acl_get_fd(descriptor));
  return list.Get() == nullptr ? errno != ENOTSUP : list.IsExtended();
}

std::string Octal(mode_t mode)
{
  char text[16];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Gives the file open at `descriptor` the owner, group and mode of `kept`
// without an access list: the entries its folder's default list added are
// removed, so that it has its mode only (where they cannot be removed, its
// group bits, which are their mask, are cleared, so that they give
// nothing). Standard error says `why` and what the file got.
void KeepWithoutAccessList(int descriptor, struct stat kept, const std::string& name,
                           const std::string& why)
{
  const bool removed = fremovexattr(descriptor, "system.posix_acl_access") == 0 ||
                       errno == ENODATA || errno == ENOTSUP;
  if (!removed)
    kept.st_mode &= ~static_cast<mode_t>(S_IRWXG);
  GiveOwnershipOf(descriptor, kept, name);
  struct stat now = {};
  if (fstat(descriptor, &now) != 0)
    now.st_mode = 0600;
  std::cerr << "The output file " << name << " " << why << "; it has mode " << Octal(now.st_mode)
            << (removed ? " and no access list"
                        : " and entries from its folder's default list, masked to nothing")
            << "." << std::endl;
}
} // namespace

struct stat WithoutAccessList(const struct stat& old, unsigned groupMayDo)
{
  struct stat narrowed = old;
  narrowed.st_mode = (old.st_mode & ~static_cast<mode_t>(S_IRWXG)) |
                     (old.st_mode & static_cast<mode_t>((groupMayDo & 7u) << 3));
  return narrowed;
}

void GiveOwnershipAndAccessListOf(int descriptor, const struct stat& old, int folder,
                                  const std::string& oldFile, const std::string& name)
{
  // The list is set while the file is still the runner's and private, and
  // before the mode: the mode's group bits then set the list's mask. It is
  // needed where the old file has entries beyond its bits, or where the new
  // file may have got some from its folder's default list.
  const AccessList list(ReadAccessList(folder, oldFile, old));
  if (list.Get() == nullptr && errno != ENOTSUP) {
    // The old list is unknown: only the owner keeps access.
    const std::string why =
        "could not read the access list of the old file: " + std::string(std::strerror(errno));
    struct stat narrowed = old;
    narrowed.st_mode &= ~static_cast<mode_t>(S_IRWXG | S_IRWXO);
    KeepWithoutAccessList(descriptor, narrowed, name, why);
    return;
  }
  // A file system without lists: the old file had none, and the new one,
  // beside it, has none.
  const bool needed = list.Get() != nullptr && (list.IsExtended() || MayHaveEntries(descriptor));
  if (!needed || acl_set_fd(descriptor, list.Get()) == 0) {
    GiveOwnershipOf(descriptor, old, name);
    return;
  }
  const std::string why = "could not keep its access list: " + std::string(std::strerror(errno));
  KeepWithoutAccessList(descriptor, WithoutAccessList(old, list.GroupMayDo()), name, why);
}
