#ifndef RECONSTRUCTIONLIB_CONNECTIONSTORE_H
#define RECONSTRUCTIONLIB_CONNECTIONSTORE_H

#include <cstdint>
#include <type_traits>

#include "reconstructionlib/compartment/CompartmentRegistry.h"

class Compartment;

// The connection records of one compartment in one direction (its own
// connections, or the reverse records of its partners' connections).
//
// The library sees each direction as a list whose front is the record added
// last. Records are kept here in insertion order in one flat block (partner
// handles, then kinds), so the front is the last slot. A voxel compartment has
// up to 26 records per direction: a flat block of 5-byte records costs a small
// fraction of a linked list. Kinds take one byte while every kind of the store
// fits one (the library's kinds are 0..35); a store given a larger kind widens
// its block to two-byte kinds. With KindIndex the newest record of each of the
// 36 kinds is found in constant time, which is how the whole library walks the
// compartment graph.
template <bool KindIndex>
class ConnectionStore
{
public:
  ConnectionStore() = default;
  ~ConnectionStore();
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  int Count() const { return count; }
  // A store holds at most MaxRecords records; PushFront then fails.
  static constexpr int MaxRecords = 0x7FFF;
  bool Full() const { return count >= MaxRecords; }
  // Record i counted from the front (0 = newest).
  Compartment* PartnerAt(int i) const { return CompartmentRegistry::At(handles[count - 1 - i]); }
  short KindAt(int i) const { return KindOf(count - 1 - i); }

  // Makes room for n records in all, so that they need no further growth;
  // false when memory ran out.
  bool Reserve(int n);
  // Puts a record in front of all others; false when memory ran out.
  bool PushFront(short kind, const Compartment* partner);
  // Removes the front-most record equal to (kind, partner); false when none.
  bool EraseFirst(short kind, const Compartment* partner);
  // Partner of the front-most record of that kind, or null.
  Compartment* NewestOfKind(short kind) const
  {
    if constexpr (KindIndex)
    {
      if (kind >= 0 && kind < 36 && count <= IndexedSlots)
      {
        const int slotPlusOne = index.slotPlusOne[kind];
        return slotPlusOne ? CompartmentRegistry::At(handles[slotPlusOne - 1]) : nullptr;
      }
    }
    return ScanNewestOfKind(kind);
  }
  void Clear();
  // Asks the processor for the records' block (a hint, no effect otherwise).
  void PrefetchRecords() const { __builtin_prefetch(handles); }

private:
  // The one-byte index holds slots below 255; a larger store scans instead.
  static constexpr int IndexedSlots = 255;
  // The top bit of `capacityAndWidth` says that kinds take two bytes.
  static constexpr std::uint16_t WideKinds = 0x8000;
  static constexpr int MaxCapacity = MaxRecords;

  int Capacity() const { return capacityAndWidth & MaxCapacity; }
  bool Wide() const { return (capacityAndWidth & WideKinds) != 0; }
  void* KindBytes() const { return handles + Capacity(); }
  short KindOf(int slot) const
  {
    return Wide() ? static_cast<const std::int16_t*>(KindBytes())[slot]
                  : static_cast<const std::int8_t*>(KindBytes())[slot];
  }
  void SetKind(int slot, short kind);
  // Moves the records to a block of newCapacity slots, with two-byte kinds
  // when wide; false when memory ran out.
  bool Rebuild(int newCapacity, bool wide);
  int FindFront(short kind, std::uint32_t handle) const;
  Compartment* ScanNewestOfKind(short kind) const;
  void RebuildIndex();

  std::uint32_t* handles = nullptr; // capacity handles, then capacity kinds
  std::uint16_t count = 0;
  std::uint16_t capacityAndWidth = 0;
  // Slot + 1 of the newest record of each kind 0..35 (0: none); only with KindIndex.
  struct Empty
  {
  };
  struct Index
  {
    std::uint8_t slotPlusOne[36] = {};
  };
  using IndexType = typename std::conditional<KindIndex, Index, Empty>::type;
  [[no_unique_address]] IndexType index;
};

#endif
