#include "foundation/outputs/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void OpenStandardDescriptors()
{
  for (int standard = 0; standard <= 2; ++standard) {
    if (fcntl(standard, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free descriptor is taken: this one, the lower ones being
    // open. Without /dev/null (a bare chroot), a descriptor for the path
    // "/" holds the place: reading or writing it fails as on a closed one.
    int opened = open("/dev/null", O_RDWR);
    if (opened < 0)
      opened = open("/", O_PATH | O_DIRECTORY);
    if (opened >= 0 && opened != standard) {
      dup2(opened, standard);
      close(opened);
    }
  }
}
