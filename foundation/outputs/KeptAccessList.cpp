#include "foundation/outputs/KeptAccessList.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "foundation/outputs/KeptOwnership.h"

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
  // The permissions of its group entry, as the three bits of a mode's group.
  unsigned GroupEntry() const
  {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      acl_permset_t permissions;
      if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_GROUP_OBJ ||
          acl_get_permset(entry, &permissions) != 0)
        continue;
      return (acl_get_perm(permissions, ACL_READ) == 1 ? 4u : 0u) |
             (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2u : 0u) |
             (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1u : 0u);
    }
    return 0;
  }

private:
  acl_t list;
};

// The access list of the file `name` in the folder open at `folder`, read
// through the folder's descriptor, so that it is the file of the folder that
// was resolved; read access to the file is not needed. Null with errno set
// when it cannot be read.
acl_t ReadAccessList(int folder, const std::string& name)
{
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  return acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
}

std::string Octal(mode_t mode)
{
  char text[16];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
} // namespace

struct stat WithoutAccessList(const struct stat& old, unsigned groupEntry)
{
  struct stat narrowed = old;
  narrowed.st_mode = (old.st_mode & ~static_cast<mode_t>(S_IRWXG)) |
                     static_cast<mode_t>((groupEntry & 7u) << 3);
  return narrowed;
}

void GiveOwnershipAndAccessListOf(int descriptor, const struct stat& old, int folder,
                                  const std::string& oldFile, const std::string& name)
{
  // The list is set while the file is still the runner's and private, and
  // before the mode: the mode's group bits then set the list's mask. It is
  // needed where the old file has entries beyond its bits, or where the new
  // file got some from its folder's default list. An old file whose list
  // cannot be read (a file system without lists) has none to keep.
  const AccessList list(ReadAccessList(folder, oldFile));
  const bool needed =
      list.Get() != nullptr && (list.IsExtended() || AccessList(acl_get_fd(descriptor)).IsExtended());
  if (!needed || acl_set_fd(descriptor, list.Get()) == 0) {
    GiveOwnershipOf(descriptor, old, name);
    return;
  }
  const int error = errno;
  GiveOwnershipOf(descriptor, WithoutAccessList(old, list.GroupEntry()), name);
  struct stat now = {};
  if (fstat(descriptor, &now) != 0)
    now.st_mode = 0600;
  std::cerr << "The output file " << name << " could not keep its access list: "
            << std::strerror(error) << "; it has mode " << Octal(now.st_mode) << "."
            << std::endl;
}
