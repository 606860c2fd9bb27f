#ifndef FOUNDATION_KEPTOWNERSHIP_H
#define FOUNDATION_KEPTOWNERSHIP_H

#include <sys/stat.h>

#include <string>

// The mode a file of mode `old` keeps when a process writes it: a writer
// without the right to keep them (CAP_FSETID) clears the set-user-ID bit,
// and the set-group-ID bit of a group-executable file, as the kernel does
// on a write.
mode_t ModeKeptByAWrite(mode_t old);

// Gives the file open at `descriptor` the owner, group and permission bits
// of the file `old` describes, as far as the runner may set them (owner and
// group first: changing them clears the set-ID bits). Where the group
// cannot be kept, the group bits are narrowed to those of others. What
// cannot be set is said on standard error, naming the output `name` and
// what the file got.
void GiveOwnershipOf(int descriptor, const struct stat& old, const std::string& name);

#endif
