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
  int ownerError = 0;
  bool groupKept = true;
  if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    ownerError = errno;
    groupKept = fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
  }
  const mode_t wanted = ModeKeptByAWrite(old.st_mode);
  const int modeError = fchmod(descriptor, wanted) == 0 ? 0 : errno;
  if (ownerError == 0 && modeError == 0)
    return;
  struct stat now = {};
  if (fstat(descriptor, &now) != 0)
    now.st_mode = 0600;
  if (ownerError != 0)
    std::cerr << "The output file " << name << " could not keep its owner"
              << (groupKept ? "" : " and group") << " (uid " << old.st_uid << ", gid "
              << old.st_gid << "): " << std::strerror(ownerError) << "; it belongs to uid "
              << now.st_uid << ", gid " << now.st_gid << ", with mode " << Octal(now.st_mode)
              << "." << std::endl;
  if (modeError != 0)
    std::cerr << "The output file " << name << " could not get mode " << Octal(wanted) << ": "
              << std::strerror(modeError) << "; it has mode " << Octal(now.st_mode) << "."
              << std::endl;
}
