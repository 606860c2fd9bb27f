#include "reconstructionlib/ConnectionStore.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Growth keeps blocks tight for voxel compartments (at most 26 neighbours).
std::uint16_t NextCapacity(std::uint16_t c)
{
  if (c < 8)
    return c == 0 ? 2 : static_cast<std::uint16_t>(c * 2);
  if (c < 32)
    return static_cast<std::uint16_t>(c + 4);
  if (c > 40000)
    return 65535;
  return static_cast<std::uint16_t>(c + c / 2);
}

// The one-byte index holds slots below 255; a larger store scans instead.
constexpr int IndexedSlots = 255;
} // namespace

template <bool KindIndex>
ConnectionStore<KindIndex>::~ConnectionStore()
{
  std::free(partners);
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::Clear()
{
  std::free(partners);
  partners = nullptr;
  count = capacity = 0;
  if constexpr (KindIndex)
    std::memset(index.slotPlusOne, 0, sizeof(index.slotPlusOne));
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::Grow()
{
  if (capacity == 65535)
    return false;
  const std::uint16_t newCapacity = NextCapacity(capacity);
  auto* block = static_cast<Compartment**>(
      std::malloc(newCapacity * (sizeof(Compartment*) + sizeof(short))));
  if (block == nullptr)
    return false;
  if (count > 0)
  {
    std::memcpy(block, partners, count * sizeof(Compartment*));
    std::memcpy(reinterpret_cast<short*>(block + newCapacity), kinds(), count * sizeof(short));
  }
  std::free(partners);
  partners = block;
  capacity = newCapacity;
  return true;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::PushFront(short kind, Compartment* partner)
{
  if (count == capacity && !Grow())
    return false;
  const int slot = count;
  partners[slot] = partner;
  kinds()[slot] = kind;
  ++count;
  if constexpr (KindIndex)
  {
    if (kind >= 0 && kind < 36 && slot < IndexedSlots)
      index.slotPlusOne[kind] = static_cast<std::uint8_t>(slot + 1);
  }
  return true;
}

template <bool KindIndex>
int ConnectionStore<KindIndex>::FindFront(short kind, Compartment* partner) const
{
  const short* k = kinds();
  for (int slot = count - 1; slot >= 0; --slot)
    if (k[slot] == kind && partners[slot] == partner)
      return slot;
  return -1;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::EraseFirst(short kind, Compartment* partner)
{
  const int slot = FindFront(kind, partner);
  if (slot < 0)
    return false;
  short* k = kinds();
  const int tail = count - 1 - slot;
  if (tail > 0)
  {
    std::memmove(partners + slot, partners + slot + 1, tail * sizeof(Compartment*));
    std::memmove(k + slot, k + slot + 1, tail * sizeof(short));
  }
  --count;
  if constexpr (KindIndex)
  {
    // Slots above the erased one moved down by one; the erased kind may now
    // have an older record that becomes its newest.
    if (count <= IndexedSlots)
    {
      std::memset(index.slotPlusOne, 0, sizeof(index.slotPlusOne));
      for (int s = 0; s < count; ++s)
        if (k[s] >= 0 && k[s] < 36)
          index.slotPlusOne[k[s]] = static_cast<std::uint8_t>(s + 1);
    }
  }
  return true;
}

template <bool KindIndex>
Compartment* ConnectionStore<KindIndex>::NewestOfKind(short kind) const
{
  if constexpr (KindIndex)
  {
    if (kind >= 0 && kind < 36 && count <= IndexedSlots)
    {
      const int slotPlusOne = index.slotPlusOne[kind];
      return slotPlusOne ? partners[slotPlusOne - 1] : nullptr;
    }
  }
  const short* k = kinds();
  for (int slot = count - 1; slot >= 0; --slot)
    if (k[slot] == kind)
      return partners[slot];
  return nullptr;
}

template class ConnectionStore<true>;
template class ConnectionStore<false>;
