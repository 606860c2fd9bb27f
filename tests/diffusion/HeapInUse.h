#ifndef TESTS_DIFFUSION_HEAPINUSE_H
#define TESTS_DIFFUSION_HEAPINUSE_H

// Bytes the process holds allocated from the heap right now, all threads
// together: from the sanitizer's allocator in a sanitized build, which
// replaces the C library's, else from the C library's allocator.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header is not shipped with every
// compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace heap
{
inline std::size_t InUse()
{
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}
} // namespace heap

#endif
