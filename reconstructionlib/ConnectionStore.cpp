/*
 * Keeps one compartment's connection records in a single malloc'd block: capacity handles,
 * followed by capacity kinds. Records are appended in order, so the newest one is the last used
 * slot. GrowTo reallocates and copies both halves, PushFront appends, and EraseFirst finds a
 * record by (kind, handle) and shifts the later slots down. With KindIndex set, PushFront and
 * EraseFirst also keep the per-kind newest-slot index in step. Null partners are stored as
 * CompartmentRegistry::NullHandle.
 */
#include "reconstructionlib/ConnectionStore.h"

#include <cstdlib>
#include <cstring>

#include "reconstructionlib/Compartment.h"

namespace
{
// Growth keeps blocks tight for voxel compartments (at most 26 neighbours).
int NextCapacity(int c)
{
  // Capacities run 0, 2, 4, 8, 12 and so on up to 32, then grow by half, so 32 becomes 48.
  if (c < 8)
    return c == 0 ? 2 : c * 2;
  if (c < 32)
    return c + 4;
  return c + c / 2;
}

// capacity is a uint16, so growth stops at 65535.
constexpr int MaxCapacity = 65535;
// Each record costs one 4-byte handle plus one short kind.
constexpr std::size_t RecordBytes = sizeof(std::uint32_t) + sizeof(short);
} // namespace

template <bool KindIndex>
ConnectionStore<KindIndex>::~ConnectionStore()
{
  std::free(handles);
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::Clear()
{
  std::free(handles);
  handles = nullptr;
  count = capacity = 0;
  // With no block left, the index must be emptied as well.
  if constexpr (KindIndex)
    std::memset(index.slotPlusOne, 0, sizeof(index.slotPlusOne));
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::GrowTo(int newCapacity)
{
  if (newCapacity > MaxCapacity)
    newCapacity = MaxCapacity;
  // No reallocation is needed here; the result is true only if a free slot remains, so a full
  // store at MaxCapacity reports failure.
  if (newCapacity <= capacity)
    return newCapacity > count;
  auto* block = static_cast<std::uint32_t*>(std::malloc(newCapacity * RecordBytes));
  if (block == nullptr)
    return false;
  if (count > 0)
  {
    std::memcpy(block, handles, count * sizeof(std::uint32_t));
    // The kinds start right after newCapacity handles. kinds() still reads the old layout, because
    // capacity is updated only after the copy.
    std::memcpy(reinterpret_cast<short*>(block + newCapacity), kinds(), count * sizeof(short));
  }
  std::free(handles);
  handles = block;
  capacity = static_cast<std::uint16_t>(newCapacity);
  return true;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::Reserve(int n)
{
  return n <= capacity || GrowTo(n);
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::PushFront(short kind, const Compartment* partner)
{
  if (count == capacity && !GrowTo(NextCapacity(capacity)))
    return false;
  const int slot = count;
  handles[slot] = partner ? partner->handle : CompartmentRegistry::NullHandle;
  kinds()[slot] = kind;
  ++count;
  if constexpr (KindIndex)
  {
    // Only kinds 0..35 in slots below IndexedSlots enter the index, whose bytes hold slot + 1.
    if (kind >= 0 && kind < 36 && slot < IndexedSlots)
      index.slotPlusOne[kind] = static_cast<std::uint8_t>(slot + 1);
  }
  return true;
}

template <bool KindIndex>
int ConnectionStore<KindIndex>::FindFront(short kind, std::uint32_t handle) const
{
  const short* k = kinds();
  // Scanning from the last slot finds the newest match first.
  for (int slot = count - 1; slot >= 0; --slot)
    if (handles[slot] == handle && k[slot] == kind)
      return slot;
  return -1;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::EraseFirst(short kind, const Compartment* partner)
{
  const std::uint32_t handle = partner ? partner->handle : CompartmentRegistry::NullHandle;
  int slot = -1;
  bool indexed = false;
  if constexpr (KindIndex)
  {
    // The fast path holds only while the whole store fits the index and the kind's newest record
    // has the wanted handle; otherwise FindFront searches linearly.
    indexed = kind >= 0 && kind < 36 && count <= IndexedSlots;
    // Usually the newest record of the kind is the one asked for.
    if (indexed && index.slotPlusOne[kind] != 0 && handles[index.slotPlusOne[kind] - 1] == handle)
      slot = index.slotPlusOne[kind] - 1;
  }
  if (slot < 0)
    slot = FindFront(kind, handle);
  if (slot < 0)
    return false;
  short* k = kinds();
  // Later slots move down by one in both halves, so insertion order is kept.
  const int tail = count - 1 - slot;
  if (tail > 0)
  {
    std::memmove(handles + slot, handles + slot + 1, tail * sizeof(std::uint32_t));
    std::memmove(k + slot, k + slot + 1, tail * sizeof(short));
  }
  --count;
  if constexpr (KindIndex)
  {
    // Before the erase the store held more than IndexedSlots records, so entries for later slots
    // were never recorded.
    if (count + 1 > IndexedSlots)
    {
      // The store shrank back into the index's range: rebuild it.
      if (count <= IndexedSlots)
        RebuildIndex();
    }
    else
    {
      const int erased = slot + 1;
      const bool erasedWasNewest = indexed && index.slotPlusOne[kind] == erased;
      // Slots above the erased one moved down by one.
      for (std::uint8_t& v : index.slotPlusOne)
        v = static_cast<std::uint8_t>(v - (v > erased));
      // An older record of the kind, if any, becomes its newest.
      if (erasedWasNewest)
      {
        int older = slot - 1;
        // Slots below the erased one did not move, so their kinds can be read directly.
        while (older >= 0 && k[older] != kind)
          --older;
        index.slotPlusOne[kind] = static_cast<std::uint8_t>(older + 1);
      }
    }
  }
  return true;
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::RebuildIndex()
{
  if constexpr (KindIndex)
  {
    const short* k = kinds();
    std::memset(index.slotPlusOne, 0, sizeof(index.slotPlusOne));
    // Later slots overwrite earlier ones, so each kind ends at its newest slot.
    for (int s = 0; s < count; ++s)
      if (k[s] >= 0 && k[s] < 36)
        index.slotPlusOne[k[s]] = static_cast<std::uint8_t>(s + 1);
  }
}

template <bool KindIndex>
Compartment* ConnectionStore<KindIndex>::ScanNewestOfKind(short kind) const
{
  const short* k = kinds();
  // Linear scan from the newest record; the index is not consulted.
  for (int slot = count - 1; slot >= 0; --slot)
    if (k[slot] == kind)
      return CompartmentRegistry::At(handles[slot]);
  return nullptr;
}

// Both the indexed and the plain variant are instantiated.
template class ConnectionStore<true>;
template class ConnectionStore<false>;
