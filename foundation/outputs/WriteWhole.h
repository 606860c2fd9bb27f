#ifndef FOUNDATION_WRITEWHOLE_H
#define FOUNDATION_WRITEWHOLE_H

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes all `size` bytes to the descriptor, going on after interrupted and
// partial writes. 0, or the errno of the write that failed; a write that
// makes no progress counts as a full disk (ENOSPC).
inline int WriteWhole(int descriptor, const char* bytes, std::size_t size)
{
  while (size > 0) {
    const ssize_t n = ::write(descriptor, bytes, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : ENOSPC;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

#endif
