#ifndef RECONSTRUCTIONLIB_CONNECTIONSTORE_H
#define RECONSTRUCTIONLIB_CONNECTIONSTORE_H

#include <cstdint>
#include <type_traits>

#include "reconstructionlib/compartment/BitCount.h"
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
// 36 kinds is found in constant time while the kinds ascend from the oldest
// record to the newest (a voxel compartment's neighbours are recorded in
// kind order): a bit per kind then gives its slot, and the kinds need no
// bytes of their own (4-byte records). A record out of that order writes the
// kinds out; such stores are scanned, newest first. This is how the whole
// library walks the compartment graph. A reverse store told its owner keeps no
// kind bytes either while every record's kind is the neighbour kind of the
// step from the partner to the owner (a voxel's reverse records are).
//
// A reverse store told its owner starts mirrored: it keeps no block at all,
// only a bit per neighbour position, while each record comes from a neighbour
// that the owner's own store names as its newest record of the kind of that
// step, and the records stand in the order of their positions (z, then y, then
// x ascending from the oldest), as the finest level's two-pass wiring leaves
// them. Partners are then read through the owner's connections. A record out of
// that pattern, or a change of the owner's record that names a mirrored
// partner, writes the partners out first (the owner calls OwnerRecordChanging).
//
// Likewise an ordered store given a voxel grid keeps no block while each
// record names the voxel the grid holds one step of its kind away from the
// owner: the kind bits say it all, and partners are read through the grid.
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
  Compartment* PartnerAt(int i) const
  {
    if (Mirrored())
      return MirroredPartner(count - 1 - i);
    if constexpr (KindIndex)
    {
      if (Gridded())
        return GridPartnerOfKind(NthKind(index.bits, count - 1 - i));
    }
    return CompartmentRegistry::At(handles[count - 1 - i]);
  }
  short KindAt(int i) const { return KindOf(count - 1 - i); }
  // Calls f(i, KindAt(i)) for every record from the front, in order; a store
  // whose kinds are bits walks them from the top instead of counting bits
  // for each record.
  template <class F>
  void ForEachKindFromFront(F&& f) const
  {
    std::uint64_t bits = 0;
    bool byBits = false;
    if constexpr (KindIndex)
    {
      byBits = Ordered();
      bits = index.bits & KindBits;
    }
    else
    {
      byBits = Mirrored();
      bits = byBits ? mirrorBits : 0;
    }
    if (!byBits)
    {
      for (int i = 0; i < count; ++i)
        f(i, KindAt(i));
      return;
    }
    for (int i = 0; bits != 0; ++i)
    {
      const int top = 63 - __builtin_clzll(bits);
      bits &= ~(std::uint64_t(1) << top);
      f(i, KindIndex ? static_cast<short>(top) : MirroredKindAtPosition(top));
    }
  }

  // Without KindIndex: the compartment whose reverse records these are, so
  // that kinds following the positions need no bytes. Only while empty.
  void SetOwner(const Compartment* owner);
  // With KindIndex: reads the owner's neighbour records through the voxel
  // grid of that id, which holds the owner. Only while empty.
  void UseGrid(std::uint32_t grid, const Compartment* owner);

  // With KindIndex, on an empty gridded store: records the owner's grid
  // neighbours of these kinds (bit k for neighbour kind k) at once, the
  // records pushing them in ascending kind order would leave. False, and
  // nothing changed, on any other store or for a kind that is no neighbour's.
  bool SetGridNeighbours(std::uint64_t kinds);
  // Without KindIndex, on an empty mirrored store: the reverse records of the
  // owner's neighbours of these kinds (bit k for the kind of the owner's own
  // record to the neighbour) at once, each naming the owner, as pushing them
  // in position order would. The owner's own store must hold those records.
  // False, and nothing changed, on any other store.
  bool SetMirroredNeighbours(std::uint64_t ownerKinds);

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
      if (Ordered())
      {
        const int slot = OrderedSlot(index.bits, kind);
        if (slot < 0)
          return nullptr;
        return Gridded() ? GridPartnerOfKind(kind) : CompartmentRegistry::At(handles[slot]);
      }
    }
    return ScanNewestOfKind(kind);
  }
  // NewestOfKind(kind) != nullptr. A gridded store's records name voxels the
  // grid holds, and a record goes before its partner does, so its kind bits
  // answer without reading the grid.
  bool HasNewestOfKind(short kind) const
  {
    if constexpr (KindIndex)
    {
      if (Gridded() && Ordered())
        return OrderedSlot(index.bits, kind) >= 0;
    }
    return NewestOfKind(kind) != nullptr;
  }
  void Clear();
  // With KindIndex: the voxel grid through which a gridded store reads its
  // partners, or VoxelGrid::NoGrid for a store that holds them itself. A
  // gridded store's records are its neighbours on that grid, one per kind
  // of GridKinds (bit k for kind k).
  std::uint32_t GridOfRecords() const
  {
    if constexpr (KindIndex)
    {
      if (Gridded())
        return grid.id;
    }
    return 0xFFFFFFFFu;
  }
  std::uint64_t GridKinds() const
  {
    if constexpr (KindIndex)
    {
      if (Gridded())
        return index.bits & KindBits;
    }
    return 0;
  }
  // Without KindIndex: true while every partner is one of the owner's own
  // partners (the store reads them through the owner's records).
  bool PartnersAreOwnersPartners() const { return Mirrored(); }
  // Without KindIndex: the owner's own record of that kind is about to change
  // (added or removed); a mirrored store that reads a partner through it
  // writes its partners out first. False when memory ran out.
  bool OwnerRecordChanging(short kind);
  // Asks the processor for the records' block (a hint, no effect otherwise).
  void PrefetchRecords() const
  {
    if (capacityAndWidth != BlocklessMark)
      __builtin_prefetch(handles);
  }

private:
  // Index bits: bit k for a record of kind k (0..35), and Ordered while the
  // kinds strictly ascend from slot 0 on (so each kind is there at most once).
  static constexpr std::uint64_t OrderedBit = std::uint64_t(1) << 63;
  static constexpr std::uint64_t KindBits = (std::uint64_t(1) << 36) - 1;
  // The top bit of `capacityAndWidth` says that kinds take two bytes.
  static constexpr std::uint16_t WideKinds = 0x8000;
  static constexpr int MaxCapacity = MaxRecords;

  // A mirrored or gridded store marks itself by wide kinds without a block.
  static constexpr std::uint16_t BlocklessMark = WideKinds;

  int Capacity() const { return capacityAndWidth & MaxCapacity; }
  bool Mirrored() const
  {
    if constexpr (!KindIndex)
      return capacityAndWidth == BlocklessMark;
    return false;
  }
  bool Gridded() const
  {
    if constexpr (KindIndex)
      return capacityAndWidth == BlocklessMark;
    return false;
  }
  bool Wide() const { return (capacityAndWidth & WideKinds) != 0; }
  bool Ordered() const
  {
    if constexpr (KindIndex)
      return (index.bits & OrderedBit) != 0;
    return false;
  }
  bool Geometric() const
  {
    if constexpr (!KindIndex)
      return (index.owner & GeometricBit) != 0 && index.owner != NoOwner;
    return false;
  }
  // Ordered or geometric: the kinds need no bytes.
  bool KindsImplied() const { return Ordered() || Geometric(); }
  // The kinds follow the handles in the block, unless they are implied.
  void* KindBytes() const { return handles + Capacity(); }
  std::size_t KindBytesPerRecord(bool implied, bool wide) const
  {
    return implied ? 0 : wide ? sizeof(std::int16_t) : sizeof(std::int8_t);
  }
  short KindOf(int slot) const
  {
    if constexpr (KindIndex)
    {
      if (Ordered())
        return NthKind(index.bits, slot);
    }
    else
    {
      if (Mirrored())
        return MirroredKind(slot);
      if (Geometric())
        return GeometricKind(index.owner & ~GeometricBit, handles[slot]);
    }
    return Wide() ? static_cast<const std::int16_t*>(KindBytes())[slot]
                  : static_cast<const std::int8_t*>(KindBytes())[slot];
  }
  void SetKind(int slot, short kind);
  // Moves the records to a block of newCapacity slots, with kind bytes
  // unless implied (two-byte kinds when wide); false when memory ran out.
  bool Rebuild(int newCapacity, bool wide, bool implied);
  // Neighbour kind of the step from the partner to the owner (registry
  // handles), or -1 when they are no neighbours or the partner is null.
  static short GeometricKind(std::uint32_t owner, std::uint32_t partner);
  int FindFront(short kind, std::uint32_t handle) const;
  // Slot of the record of that kind in an ordered store with these index
  // bits, or -1.
  static int OrderedSlot(std::uint64_t bits, short kind)
  {
    if (kind < 0 || kind >= 36)
      return -1;
    const std::uint64_t bit = std::uint64_t(1) << kind;
    if (!(bits & bit))
      return -1;
    return BitCount(bits & KindBits & (bit - 1));
  }
  // Kind of slot n of an ordered store: its n-th set kind bit.
  static short NthKind(std::uint64_t bits, int n)
  {
    return static_cast<short>(NthSetBit(bits & KindBits, n));
  }
  Compartment* ScanNewestOfKind(short kind) const;
  // Mirrored stores: kind and partner of a slot, whether a record may join
  // without leaving the mirror.
  short MirroredKind(int slot) const;
  static short MirroredKindAtPosition(int position);
  Compartment* MirroredPartner(int slot) const;
  bool MirrorTakes(short kind, const Compartment* partner, int& position) const;
  // Gridded stores: the partner of a kind, whether a record may join.
  Compartment* GridPartnerOfKind(short kind) const;
  bool GridTakes(short kind, const Compartment* partner) const;
  void ReleaseGrid();
  // Mirrored or gridded stores: the move to a block of newCapacity slots
  // holding the partners' handles (the kinds stay implied); false when memory
  // ran out.
  bool WriteOutPartners(int newCapacity);

  union
  {
    std::uint32_t* handles = nullptr; // capacity handles, then capacity kinds
    std::uint64_t mirrorBits;         // mirrored: a bit per neighbour position
    const Compartment* gridOwner;     // gridded: the owner
  };
  std::uint16_t count = 0;
  std::uint16_t capacityAndWidth = 0;
  // With KindIndex the voxel grid of a gridded store.
  struct GridId
  {
    std::uint32_t id;
  };
  struct NoGridId
  {
  };
  using GridIdType = typename std::conditional<KindIndex, GridId, NoGridId>::type;
  [[no_unique_address]] GridIdType grid;
  // With KindIndex the index bits; without, the owner's handle, its top bit
  // set while the kinds are geometric.
  static constexpr std::uint32_t GeometricBit = 0x80000000u;
  static constexpr std::uint32_t NoOwner = 0x7FFFFFFFu;
  struct Owner
  {
    std::uint32_t owner = NoOwner;
  };
  struct Index
  {
    std::uint64_t bits = OrderedBit;
  };
  using IndexType = typename std::conditional<KindIndex, Index, Owner>::type;
  [[no_unique_address]] IndexType index;
};

#endif
