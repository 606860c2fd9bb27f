#ifndef FOUNDATION_KEPTACCESSLIST_H
#define FOUNDATION_KEPTACCESSLIST_H

#include <sys/stat.h>

#include <string>

// The status whose owner and mode a new file takes when the access list of
// the old file `old` describes cannot be set on it: the group bits become
// what the owning group could do (`groupMayDo`, 0 to 7: the list's group
// entry within its mask), never more than the old group bits, which are the
// list's mask.
struct stat WithoutAccessList(const struct stat& old, unsigned groupMayDo);

// Gives the file open at `descriptor` the POSIX access list of the old file
// `oldFile` in the folder open at `folder` (where that list, or the one the
// new file got from its folder, holds entries for named users or groups),
// then the old file's owner, group and mode (GiveOwnershipOf, whose mode
// bits then set the list's mask). Where the list cannot be set, the file
// gets the mode of WithoutAccessList and no list; where the old list cannot
// be read (for another reason than a file system without lists), the mode
// without its group and other bits and no list. Standard error says so and
// what the file got, naming the output `name`.
void GiveOwnershipAndAccessListOf(int descriptor, const struct stat& old, int folder,
                                  const std::string& oldFile, const std::string& name);

#endif
