#include "reconstructionlib/compartment/CompartmentPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "reconstructionlib/compartment/Compartment.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace CompartmentPool
{
namespace
{
// A chunk is a mapping aligned to the power of two at or above its size, so
// that a slot's chunk is found from its address: a header with the chunk's
// number, then the slots. Mapped, not taken from the heap, so that the
// alignment costs no address space.
constexpr std::size_t HeaderBytes = 64;
constexpr std::size_t SlotBytes = (sizeof(Compartment) + alignof(Compartment) - 1) /
                                  alignof(Compartment) * alignof(Compartment);
static_assert(HeaderBytes % alignof(Compartment) == 0, "slots aligned for a compartment");
static_assert(SlotBytes >= sizeof(std::uint32_t), "a free slot holds the next free one");

constexpr std::size_t ChunkBytes = HeaderBytes + SlotsPerChunk * SlotBytes;
constexpr std::size_t ChunkAlignment()
{
  std::size_t bytes = 1;
  while (bytes < ChunkBytes)
    bytes *= 2;
  return bytes;
}

char* noChunks[1] = {nullptr};
char** table = noChunks;      // first slot of each chunk
std::uint32_t nrOfChunks = 0; // chunks allocated
std::uint32_t tableCapacity = 0;
std::uint32_t handedOut = 0; // slots handed out at least once
constexpr std::uint32_t NoSlot = 0xFFFFFFFFu;
std::uint32_t firstFree = NoSlot; // freed slots, each naming the next
std::uint64_t used = 0;
const void* pending = nullptr; // slot handed out last, not yet claimed
std::uint32_t pendingSlot = 0;

// Maps ChunkAlignment() bytes more than a chunk needs and unmaps what lies
// before and after the aligned chunk.
char* MapAlignedChunk()
{
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = (ChunkBytes + page - 1) / page * page;
  const std::size_t alignment = ChunkAlignment() > page ? ChunkAlignment() : page;
  void* mapped = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start)
    munmap(mapped, aligned - start);
  const std::uintptr_t end = aligned + bytes;
  if (start + bytes + alignment > end)
    munmap(reinterpret_cast<void*>(end), start + bytes + alignment - end);
#ifdef MADV_POPULATE_WRITE
  // Every slot of a chunk is handed out before the next chunk is mapped:
  // its pages are made at once, far cheaper than a fault for each. Where
  // the system cannot, they come by faults as before.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_POPULATE_WRITE);
#endif
  return reinterpret_cast<char*>(aligned);
}

bool AddChunk()
{
  if (nrOfChunks == tableCapacity)
  {
    const std::uint32_t capacity = tableCapacity == 0 ? 64 : 2 * tableCapacity;
    void* grown = std::realloc(table == noChunks ? nullptr : table, capacity * sizeof(char*));
    if (grown == nullptr)
      return false;
    table = static_cast<char**>(grown);
    tableCapacity = capacity;
    chunks = table;
  }
  char* block = MapAlignedChunk();
  if (block == nullptr)
    return false;
  std::memcpy(block, &nrOfChunks, sizeof nrOfChunks);
  table[nrOfChunks++] = block + HeaderBytes;
  POOL_POISON(block + HeaderBytes, ChunkBytes - HeaderBytes);
  return true;
}

std::uint32_t SlotOfAddress(const void* p)
{
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  const char* block = reinterpret_cast<const char*>(address & ~(ChunkAlignment() - 1));
  std::uint32_t chunk;
  std::memcpy(&chunk, block, sizeof chunk);
  const auto offset = static_cast<std::size_t>(static_cast<const char*>(p) - block - HeaderBytes);
  return (chunk << ChunkBits) + static_cast<std::uint32_t>(offset / SlotBytes);
}
} // namespace

char* const* chunks = noChunks;
const std::size_t slotBytes = SlotBytes;

std::uint32_t SlotOf(const Compartment* c) { return SlotOfAddress(c); }

void* Allocate()
{
  std::uint32_t slot;
  if (firstFree != NoSlot)
  {
    slot = firstFree;
    char* p = reinterpret_cast<char*>(At(slot));
    POOL_UNPOISON(p, SlotBytes);
    std::memcpy(&firstFree, p, sizeof firstFree);
  }
  else
  {
    if (handedOut >= MaxSlots)
      return nullptr;
    if ((handedOut >> ChunkBits) >= nrOfChunks && !AddChunk())
      return nullptr;
    slot = handedOut++;
    POOL_UNPOISON(At(slot), SlotBytes);
  }
  ++used;
  pending = At(slot);
  pendingSlot = slot;
  return At(slot);
}

void Free(void* p)
{
  if (p == nullptr)
    return;
  const std::uint32_t slot = SlotOfAddress(p);
  if (pending == p)
    pending = nullptr;
  std::memcpy(p, &firstFree, sizeof firstFree);
  firstFree = slot;
  --used;
  POOL_POISON(static_cast<char*>(p) + sizeof firstFree, SlotBytes - sizeof firstFree);
}

bool Claim(const Compartment* c, std::uint32_t& slot)
{
  if (c != pending)
    return false;
  pending = nullptr;
  slot = pendingSlot;
  return true;
}

std::uint64_t Used() { return used; }
} // namespace CompartmentPool

void* Compartment::operator new(std::size_t bytes)
{
  void* slot = bytes == sizeof(Compartment) ? CompartmentPool::Allocate() : nullptr;
  if (slot == nullptr)
    throw std::bad_alloc();
  return slot;
}

void Compartment::operator delete(void* p) noexcept { CompartmentPool::Free(p); }
