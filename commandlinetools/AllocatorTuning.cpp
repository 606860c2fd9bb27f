#include "commandlinetools/AllocatorTuning.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>

void KeepFreedMemoryInTheHeap()
{
  // Blocks below 32 MiB (glibc's largest threshold) come from the heap, and
  // the heap is not trimmed back to the system below 1 GiB of free top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}
#else
void KeepFreedMemoryInTheHeap()
{
}
#endif
