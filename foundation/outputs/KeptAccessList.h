#ifndef FOUNDATION_KEPTACCESSLIST_H
#define FOUNDATION_KEPTACCESSLIST_H

#include <sys/stat.h>

#include <string>

// The status whose owner and mode a new file takes when the access list of
// the old file `old` describes cannot be set on it: the group bits become
// those of the list's group entry (`groupEntry`, 0 to 7) instead of its
// mask, so that the owning group gets no more than it had.
struct stat WithoutAccessList(const struct stat& old, unsigned groupEntry);

// Gives the file open at `descriptor` the POSIX access list of the old file
// `oldFile` in the folder open at `folder` (where that list, or the one the
// new file got from its folder, holds entries for named users or groups),
// then the old file's owner, group and mode (GiveOwnershipOf, whose mode
// bits then set the list's mask). Where the list cannot be set, the file gets the mode of
// WithoutAccessList, and standard error says so, naming the output `name`.
void GiveOwnershipAndAccessListOf(int descriptor, const struct stat& old, int folder,
                                  const std::string& oldFile, const std::string& name);

#endif
