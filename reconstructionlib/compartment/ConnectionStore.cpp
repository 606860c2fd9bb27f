#include "reconstructionlib/compartment/ConnectionStore.h"

#include <cstdlib>
#include <cstring>

#include "reconstructionlib/compartment/Compartment.h"

namespace
{
// Growth keeps blocks tight for voxel compartments (at most 26 neighbours).
int NextCapacity(int c)
{
  if (c < 8)
    return c == 0 ? 2 : c * 2;
  if (c < 32)
    return c + 4;
  return c + c / 2;
}

bool FitsOneByte(short kind)
{
  return kind >= -128 && kind <= 127;
}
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
  count = capacityAndWidth = 0;
  if constexpr (KindIndex)
    std::memset(index.slotPlusOne, 0, sizeof(index.slotPlusOne));
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::SetKind(int slot, short kind)
{
  if (Wide())
    static_cast<std::int16_t*>(KindBytes())[slot] = kind;
  else
    static_cast<std::int8_t*>(KindBytes())[slot] = static_cast<std::int8_t>(kind);
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::Rebuild(int newCapacity, bool wide)
{
  if (newCapacity > MaxCapacity)
    newCapacity = MaxCapacity;
  if (newCapacity <= count)
    return false;
  const std::size_t kindBytes = wide ? sizeof(std::int16_t) : sizeof(std::int8_t);
  auto* block = static_cast<std::uint32_t*>(
      std::malloc(newCapacity * (sizeof(std::uint32_t) + kindBytes)));
  if (block == nullptr)
    return false;
  if (count > 0)  // an empty store has no block yet: memcpy must not see its null
    std::memcpy(block, handles, count * sizeof(std::uint32_t));
  void* newKinds = block + newCapacity;
  for (int slot = 0; slot < count; ++slot)
  {
    if (wide)
      static_cast<std::int16_t*>(newKinds)[slot] = KindOf(slot);
    else
      static_cast<std::int8_t*>(newKinds)[slot] = static_cast<std::int8_t>(KindOf(slot));
  }
  std::free(handles);
  handles = block;
  capacityAndWidth = static_cast<std::uint16_t>(newCapacity | (wide ? WideKinds : 0));
  return true;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::Reserve(int n)
{
  return n <= Capacity() || Rebuild(n, Wide());
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::PushFront(short kind, const Compartment* partner)
{
  const bool wide = Wide() || !FitsOneByte(kind);
  if (count == Capacity() || wide != Wide())
  {
    const int newCapacity = count == Capacity() ? NextCapacity(Capacity()) : Capacity();
    if (!Rebuild(newCapacity, wide))
      return false;
  }
  const int slot = count;
  handles[slot] = partner ? partner->handle : CompartmentRegistry::NullHandle;
  SetKind(slot, kind);
  ++count;
  if constexpr (KindIndex)
  {
    if (kind >= 0 && kind < 36 && slot < IndexedSlots)
      index.slotPlusOne[kind] = static_cast<std::uint8_t>(slot + 1);
  }
  return true;
}

template <bool KindIndex>
int ConnectionStore<KindIndex>::FindFront(short kind, std::uint32_t handle) const
{
  for (int slot = count - 1; slot >= 0; --slot)
    if (handles[slot] == handle && KindOf(slot) == kind)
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
    indexed = kind >= 0 && kind < 36 && count <= IndexedSlots;
    // Usually the newest record of the kind is the one asked for.
    if (indexed && index.slotPlusOne[kind] != 0 && handles[index.slotPlusOne[kind] - 1] == handle)
      slot = index.slotPlusOne[kind] - 1;
  }
  if (slot < 0)
    slot = FindFront(kind, handle);
  if (slot < 0)
    return false;
  const int tail = count - 1 - slot;
  if (tail > 0)
  {
    const std::size_t kindBytes = Wide() ? sizeof(std::int16_t) : sizeof(std::int8_t);
    auto* kindsBase = static_cast<unsigned char*>(KindBytes());
    std::memmove(handles + slot, handles + slot + 1, tail * sizeof(std::uint32_t));
    std::memmove(kindsBase + slot * kindBytes, kindsBase + (slot + 1) * kindBytes,
                 tail * kindBytes);
  }
  --count;
  if constexpr (KindIndex)
  {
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
        while (older >= 0 && KindOf(older) != kind)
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
    std::memset(index.slotPlusOne, 0, sizeof(index.slotPlusOne));
    for (int s = 0; s < count; ++s)
    {
      const short k = KindOf(s);
      if (k >= 0 && k < 36)
        index.slotPlusOne[k] = static_cast<std::uint8_t>(s + 1);
    }
  }
}

template <bool KindIndex>
Compartment* ConnectionStore<KindIndex>::ScanNewestOfKind(short kind) const
{
  for (int slot = count - 1; slot >= 0; --slot)
    if (KindOf(slot) == kind)
      return CompartmentRegistry::At(handles[slot]);
  return nullptr;
}

template class ConnectionStore<true>;
template class ConnectionStore<false>;
