#ifndef RECONSTRUCTIONLIB_CONNECTIONSTORE_H
#define RECONSTRUCTIONLIB_CONNECTIONSTORE_H

#include <cstdint>
#include <type_traits>

class Compartment;

// The connection records of one compartment in one direction (its own
// connections, or the reverse records of its partners' connections).
//
// The library sees each direction as a list whose front is the record added
// last. Records are kept here in insertion order in one flat block (partners,
// then kinds), so the front is the last slot. A voxel compartment has up to 26
// records per direction; a flat block costs about a third of a linked list.
// With KindIndex the newest record of each of the 36 kinds is found in
// constant time, which is how the whole library walks the compartment graph.
template <bool KindIndex>
class ConnectionStore
{
public:
  ConnectionStore() = default;
  ~ConnectionStore();
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  int Count() const { return count; }
  // Record i counted from the front (0 = newest).
  Compartment* PartnerAt(int i) const { return partners[count - 1 - i]; }
  short KindAt(int i) const { return kinds()[count - 1 - i]; }

  // Puts a record in front of all others; false when memory ran out.
  bool PushFront(short kind, Compartment* partner);
  // Removes the front-most record equal to (kind, partner); false when none.
  bool EraseFirst(short kind, Compartment* partner);
  // Partner of the front-most record of that kind, or null.
  Compartment* NewestOfKind(short kind) const;
  void Clear();

private:
  short* kinds() const { return reinterpret_cast<short*>(partners + capacity); }
  bool Grow();
  int FindFront(short kind, Compartment* partner) const;

  Compartment** partners = nullptr; // capacity partners, then capacity kinds
  std::uint16_t count = 0;
  std::uint16_t capacity = 0;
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
