#ifndef TESTS_FOUNDATION_TIFF_DEFLATEOUTOFMEMORY_H
#define TESTS_FOUNDATION_TIFF_DEFLATEOUTOFMEMORY_H

// A stack reader run out of memory by the Deflate check, in a child process
// (a death test of the "threadsafe" style: OpenMP's threads do not survive
// a fork).
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "FileContents.h"
#include "FixtureStacks.h"
#include "HandLaidStack.h"
#include "TestSupport.h"

// Writes a small stack and one of StripsOfSixteenMebibytes into `folder`,
// reads the small one with `read` (which starts the check's threads), caps
// the address space 4 MiB above what the process holds and reads the large
// one; then removes the folder and exits: status 0 when `read` accepted the
// small stack and threw std::bad_alloc for the large one, 1 otherwise.
[[noreturn]] inline void ExitWhetherLargeStripsThrowBadAlloc(
    const std::filesystem::path& folder, const std::function<bool(const std::string&)>& read)
{
  // One heap for every thread, large blocks from the system: each block is
  // counted against the cap, none taken from a thread's reserved heap.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<StripPlace> places;
  const std::string small = (folder / "small.tif").string();
  const std::string large = (folder / "large.tif").string();
  bool done = WriteFileBytes(small, HandLaidStackBytes(SmallDeflateStack(), places)) &&
              WriteFileBytes(large, HandLaidStackBytes(StripsOfSixteenMebibytes(), places)) &&
              read(small);
  LimitAddressSpaceToCurrentPlus(4L << 20);
  bool threw = false;
  try {
    read(large);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  std::filesystem::remove_all(folder);
  std::exit(done && threw ? 0 : 1);
}

#endif
