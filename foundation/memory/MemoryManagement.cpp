/*
 * Provides one process-wide bump allocator shared by every MemoryManagement instance; all its
 * state is static and guarded by a single mutex. Instances only count users: the first to register
 * mallocs page 0, and the last to be destroyed frees every page. GetMemory hands out blocks by
 * advancing present through the current page, rounded to pointer alignment. When a block does not
 * fit, it opens a new page and leaves the rest of the old one unused. Blocks are never freed one
 * at a time, only with their pages.
 */
#include "foundation/memory/MemoryManagement.h"
#include "foundation/errors/FatalExit.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace {

// A function-local static is built on first use, so a constructor that runs during static
// initialisation in another file still finds the mutex ready.
std::mutex& PoolLock()
{
  static std::mutex lock;
  return lock;
}

const std::size_t kAlignment = alignof(void*);

}  // namespace

char* MemoryManagement::page[MemoryManagement::maxNrOfPages] = {};
int MemoryManagement::nrOfUser = 0;
std::size_t MemoryManagement::usedByte = 0;
std::size_t MemoryManagement::maxByte = 0;
std::size_t MemoryManagement::maxUsedBytes = 0;
char* MemoryManagement::startPointer = nullptr;
char* MemoryManagement::present = nullptr;
int MemoryManagement::nrofpages = 0;

// Rounds up to a multiple of kAlignment; with 8-byte alignment, 13 gives (13 + 7) / 8 * 8 = 16 and
// 0 stays 0.
std::size_t MemoryManagement::RoundedSize(std::size_t n)
{
  return (n + kAlignment - 1) / kAlignment * kAlignment;
}

// Only the first user resets the counters and takes page 0; later users just add to the count, and
// detached = 0 lets the destructor take this user off again.
void MemoryManagement::Register()
{
  std::lock_guard<std::mutex> guard(PoolLock());
  if (nrOfUser == 0) {
    nrofpages = 0;
    usedByte = 0;
    maxByte = 0;
    maxUsedBytes = 0;
    startPointer = nullptr;
    present = nullptr;
    std::cout << "MemoryManagement: Malloc " << pageMegabytes << "MB." << std::endl;
    page[0] = static_cast<char*>(std::malloc(pageBytes));
    if (page[0] == nullptr) {
      FatalLine(FatalStream::Error, "MemoryManagement::Cant Malloc, quit");
    }
    std::cout << "MemoryManagement:: Created Page " << 0 << std::endl;
    maxByte = pageBytes;
    startPointer = present = page[0];
    nrofpages = 1;
  }
  ++nrOfUser;
  detached = 0;
}

// Every constructor, the copies included, counts one more user, so each destructor that takes one
// off is matched.
MemoryManagement::MemoryManagement(int) { Register(); }
MemoryManagement::MemoryManagement() { Register(); }
MemoryManagement::MemoryManagement(MemoryManagement const&) { Register(); }
MemoryManagement::MemoryManagement(MemoryManagement&) { Register(); }

// Both objects are already counted, so assignment leaves the count alone.
MemoryManagement& MemoryManagement::operator=(MemoryManagement const&) { return *this; }

MemoryManagement::~MemoryManagement()
{
  // An instance whose detached is nonzero leaves the count and the pages untouched.
  if (detached != 0)
    return;
  std::lock_guard<std::mutex> guard(PoolLock());
  --nrOfUser;
  if (nrOfUser > 0)
    return;
  // nrofpages keeps its value here; the next first Register sets it back to 0.
  for (int i = 0; i < nrofpages; ++i) {
    std::cout << "Free page " << i << std::endl;
    std::free(page[i]);
    page[i] = nullptr;
  }
  std::cout << "MemoryManagement: Freed memory!!!" << std::endl;
  startPointer = present = nullptr;
  usedByte = 0;
  maxByte = 0;
}

void* MemoryManagement::GetMemory(int n)
{
  std::lock_guard<std::mutex> guard(PoolLock());
  if (nrOfUser == 0) {
    FatalLine(FatalStream::Output, "request for memory but no User!!!, quit");
  }
  if (n < 0) {
    FatalLine(FatalStream::Error, "MemoryManagement: Cannot alloc a negative size ", n, ", quit.");
  }
  const std::size_t bytes = RoundedSize(static_cast<std::size_t>(n));
  // A page is never filled to its last byte.
  if (present != nullptr && usedByte + bytes < maxByte) {
    char* result = present;
    present += bytes;
    usedByte += bytes;
    if (usedByte > maxUsedBytes)
      maxUsedBytes = usedByte;
    return result;
  }
  // The rest of the current page is abandoned.
  if (nrofpages > 0)
    std::cerr << "Out of memory in Page " << nrofpages - 1 << std::endl;
  if (nrofpages >= maxNrOfPages) {
    FatalLine(FatalStream::Error, "MemoryManagement::Cant Malloc, max nr of pages reached, quit");
  }
  std::cout << "MemoryManagement: Malloc " << pageMegabytes << "MB." << std::endl;
  char* fresh = static_cast<char*>(std::malloc(pageBytes));
  if (fresh == nullptr) {
    FatalLine(FatalStream::Error, "MemoryManagement::Cant Malloc, quit");
  }
  page[nrofpages] = fresh;
  std::cout << "MemoryManagement:: Created Page " << nrofpages << std::endl;
  maxByte = pageBytes;
  startPointer = fresh;
  ++nrofpages;
  // A block as large as a whole page cannot fit even in a fresh page, and the process ends.
  if (bytes >= pageBytes) {
    FatalLine(FatalStream::Error, "Page to small try to alloc ", n, " quit.");
  }
  present = fresh + bytes;
  usedByte = bytes;
  if (usedByte > maxUsedBytes)
    maxUsedBytes = usedByte;
  return fresh;
}

// Makes a new page of the given size current, abandoning the rest of the old one; maxByte becomes
// that size, so GetMemory measures against it. It gives 1, creating nothing, for fewer than 1 MB
// or more than SIZE_MAX / 2 bytes.
int MemoryManagement::createNewPage(int megabytes)
{
  std::lock_guard<std::mutex> guard(PoolLock());
  // The product is taken in 64 bits: 64 MB gives 67108864 bytes, and even INT_MAX megabytes does
  // not overflow.
  const std::uint64_t bytes = static_cast<std::uint64_t>(megabytes < 0 ? 0 : megabytes) * 1048576u;
  if (megabytes < 1 || bytes > SIZE_MAX / 2) {
    std::cerr << "MemoryManagement: Cannot create a page of " << megabytes << "MB." << std::endl;
    return 1;
  }
  if (nrofpages >= maxNrOfPages) {
    FatalLine(FatalStream::Error, "MemoryManagement::Cant Malloc, max nr of pages reached, quit");
  }
  std::cout << "MemoryManagement: Malloc " << megabytes << "MB." << std::endl;
  char* fresh = static_cast<char*>(std::malloc(static_cast<std::size_t>(bytes)));
  if (fresh == nullptr) {
    FatalLine(FatalStream::Error, "MemoryManagement::Cant Malloc, quit");
  }
  page[nrofpages] = fresh;
  std::cout << "MemoryManagement:: Created Page " << nrofpages << std::endl;
  ++nrofpages;
  usedByte = 0;
  maxByte = static_cast<std::size_t>(bytes);
  startPointer = present = fresh;
  return 0;
}

// Frees every page whatever the user count; each block handed out earlier goes with its page. The
// next GetMemory sees no current page and mallocs a new page 0.
int MemoryManagement::freeAllPages()
{
  std::lock_guard<std::mutex> guard(PoolLock());
  for (int i = 0; i < nrofpages; ++i) {
    std::cout << "Free page " << i << std::endl;
    std::free(page[i]);
    page[i] = nullptr;
  }
  nrofpages = 0;
  usedByte = 0;
  maxByte = 0;
  startPointer = present = nullptr;
  return 0;
}

// All the state is static, so the instance passed in is not read.
std::ostream& operator<<(std::ostream& os, const MemoryManagement&)
{
  std::lock_guard<std::mutex> guard(PoolLock());
  os << "------MemoryManagement----" << std::endl;
  os << "NrOfUser:" << MemoryManagement::nrOfUser << std::endl;
  os << "UsedByte:" << MemoryManagement::usedByte << std::endl;
  os << "maxByte:" << MemoryManagement::maxByte << std::endl;
  os << "maxUsedBytes:" << MemoryManagement::maxUsedBytes << std::endl;
  os << "--------------------------" << std::endl;
  return os;
}
