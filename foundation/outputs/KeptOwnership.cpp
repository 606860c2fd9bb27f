#include "foundation/outputs/KeptOwnership.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
bool MayKeepSetIdBits()
{
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FSETID)].effective & CAP_TO_MASK(CAP_FSETID)) != 0;
}

std::string Octal(mode_t mode)
{
  char text[16];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The mode with its group bits narrowed to those of others.
mode_t GroupNarrowedToOthers(mode_t mode)
{
  const mode_t others = mode & S_IRWXO;
  return (mode & ~static_cast<mode_t>(S_IRWXG)) | (mode & (others << 3));
}
} // namespace

mode_t ModeKeptByAWrite(mode_t old)
{
  mode_t mode = old & 07777;
  if (MayKeepSetIdBits())
    return mode;
  mode &= ~static_cast<mode_t>(S_ISUID);
  if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP))
    mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

void GiveOwnershipOf(int descriptor, const struct stat& old, const std::string& name)
{
  // The group first: a runner without privilege may still set a group it
  // is in after failing to set the owner, but no group once the file is
  // another user's.
  int ownerError = 0;
  int groupError = 0;
  if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    groupError = fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0 ? 0 : errno;
    ownerError = fchown(descriptor, old.st_uid, static_cast<gid_t>(-1)) == 0 ? 0 : errno;
  }
  // A group that cannot be kept is the runner's: it gets no more than
  // others had, as an editor does when it saves such a file.
  mode_t wanted = ModeKeptByAWrite(old.st_mode);
  if (groupError != 0)
    wanted = GroupNarrowedToOthers(wanted);
  const int modeError = fchmod(descriptor, wanted) == 0 ? 0 : errno;
  if (ownerError == 0 && groupError == 0 && modeError == 0)
    return;
  struct stat now = {};
  if (fstat(descriptor, &now) != 0)
    now.st_mode = 0600;
  if (ownerError != 0 || groupError != 0) {
    const char* lost = ownerError == 0 ? "group" : groupError == 0 ? "owner" : "owner and group";
    std::cerr << "The output file " << name << " could not keep its " << lost << " (uid "
              << old.st_uid << ", gid " << old.st_gid
              << "): " << std::strerror(ownerError != 0 ? ownerError : groupError)
              << "; it belongs to uid " << now.st_uid << ", gid " << now.st_gid << ", with mode "
              << Octal(now.st_mode)
              << (groupError != 0 ? " (its group may do no more than others)" : "") << "."
              << std::endl;
  }
  if (modeError != 0)
    std::cerr << "The output file " << name << " could not get mode " << Octal(wanted) << ": "
              << std::strerror(modeError) << "; it has mode " << Octal(now.st_mode) << "."
              << std::endl;
}
