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
    index.bits = OrderedBit;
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
bool ConnectionStore<KindIndex>::Rebuild(int newCapacity, bool wide, bool ordered)
{
  if (newCapacity > MaxCapacity)
    newCapacity = MaxCapacity;
  if (newCapacity <= count)
    return false;
  const std::size_t kindBytes = KindBytesPerRecord(ordered, wide);
  auto* block = static_cast<std::uint32_t*>(
      std::malloc(newCapacity * (sizeof(std::uint32_t) + kindBytes)));
  if (block == nullptr)
    return false;
  // A store that never held a record has no block to copy from.
  if (count > 0)
    std::memcpy(block, handles, count * sizeof(std::uint32_t));
  void* newKinds = block + newCapacity;
  if (!ordered)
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
  return n <= Capacity() || Rebuild(n, Wide(), Ordered());
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::PushFront(short kind, const Compartment* partner)
{
  // An ordered store stays so while each kind is above every kind before it.
  bool staysOrdered = false;
  std::uint64_t kindBit = 0;
  if constexpr (KindIndex)
  {
    if (Ordered() && kind >= 0 && kind < 36)
    {
      kindBit = std::uint64_t(1) << kind;
      staysOrdered = (index.bits & KindBits & ~(kindBit - 1)) == 0;
    }
  }
  const bool leavesOrder = Ordered() && !staysOrdered;
  const bool wide = Wide() || !FitsOneByte(kind);
  if (count == Capacity() || wide != Wide() || leavesOrder)
  {
    const int newCapacity = count == Capacity() ? NextCapacity(Capacity()) : Capacity();
    if (!Rebuild(newCapacity, wide, staysOrdered))
      return false;
  }
  const int slot = count;
  handles[slot] = partner ? partner->handle : CompartmentRegistry::NullHandle;
  if constexpr (KindIndex)
  {
    if (staysOrdered)
      index.bits |= kindBit;
    else
      index.bits &= ~OrderedBit;
  }
  if (!staysOrdered)
    SetKind(slot, kind);
  ++count;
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
  bool ordered = false;
  if constexpr (KindIndex)
  {
    ordered = Ordered();
    if (ordered)
    {
      slot = OrderedSlot(index.bits, kind);
      if (slot >= 0 && handles[slot] != handle)
        slot = -1;
    }
  }
  // An ordered store holds each kind once: no older record to look for.
  if (slot < 0 && !ordered)
    slot = FindFront(kind, handle);
  if (slot < 0)
    return false;
  const int tail = count - 1 - slot;
  if (tail > 0)
  {
    const std::size_t kindBytes = KindBytesPerRecord(ordered, Wide());
    auto* kindsBase = static_cast<unsigned char*>(KindBytes());
    std::memmove(handles + slot, handles + slot + 1, tail * sizeof(std::uint32_t));
    if (kindBytes > 0)
      std::memmove(kindsBase + slot * kindBytes, kindsBase + (slot + 1) * kindBytes,
                   tail * kindBytes);
  }
  --count;
  if constexpr (KindIndex)
  {
    if (ordered)
      index.bits &= ~(std::uint64_t(1) << kind);
  }
  return true;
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
