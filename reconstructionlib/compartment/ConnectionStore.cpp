/*
 * Holds a compartment's connection records and moves a store to a plain malloc block when a record
 * does not fit its current form. A block holds the partners' handles, oldest at slot 0 and the
 * front at slot count - 1. After capacity handles come one or two kind bytes per record, or none
 * when the kinds are implied. ConnectionStore<true> implies kinds while they rise, marking each in
 * index.bits, and may read its partners from a voxel grid. ConnectionStore<false> implies kinds
 * from the step between owner and partner, and its blockless mirrored form reads partners from the
 * owner's connections store.
 */
#include "reconstructionlib/compartment/ConnectionStore.h"

#include <cstdlib>
#include <cstring>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/NeighbourKindMap.h"
#include "reconstructionlib/compartment/VoxelGrid.h"

namespace
{
// Growth keeps blocks tight for voxel compartments (at most 26 neighbours).
int NextCapacity(int c)
{
  // Doubles up to 8, then adds 4 up to 32, then adds half: 0, 2, 4, 8, 12, ..., 28, 32, 48, so 26
  // records fit in 28 slots.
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

// The 26 neighbour positions of a mirrored store, numbered in z, y, x order
// of their offsets from the owner: for each the kind of the owner's record to
// the neighbour there and the kind of that neighbour's record to the owner.
struct MirrorPositions
{
  static constexpr int None = -1;
  short ownerKind[26];
  short partnerKind[26];
  // The inverse tables: the position of each kind, None for kinds that are not neighbours.
  signed char positionOfPartnerKind[ConnectionKinds::NumberOfKinds];
  signed char positionOfOwnerKind[ConnectionKinds::NumberOfKinds];

  MirrorPositions()
  {
    for (int k = 0; k < ConnectionKinds::NumberOfKinds; ++k)
      positionOfPartnerKind[k] = positionOfOwnerKind[k] = None;
    // Position 0 is offset (-1, -1, -1) and x runs fastest; the centre is skipped, so positions
    // run from 0 to 25.
    int position = 0;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
          if (dx == 0 && dy == 0 && dz == 0)
            continue;
          ownerKind[position] = static_cast<short>(ConnectionKinds::KindOfOffset(dx, dy, dz));
          partnerKind[position] = static_cast<short>(ConnectionKinds::KindOfOffset(-dx, -dy, -dz));
          positionOfOwnerKind[ownerKind[position]] = static_cast<signed char>(position);
          positionOfPartnerKind[partnerKind[position]] = static_cast<signed char>(position);
          ++position;
        }
  }
  static int Of(short kind, const signed char* table)
  {
    return kind >= 0 && kind < ConnectionKinds::NumberOfKinds ? table[kind] : None;
  }
};

const MirrorPositions mirrorPositions;

// The positions (bit p for position p) of the owner's neighbour kinds.
const NeighbourKindMap positionsOfOwnerKinds([](int kind) {
  return std::uint32_t(1) << mirrorPositions.positionOfOwnerKind[kind];
});

const MirrorPositions& Mirror()
{
  return mirrorPositions;
}
} // namespace

template <bool KindIndex>
ConnectionStore<KindIndex>::~ConnectionStore()
{
  // A gridded store holds a use of its grid rather than a block, and a mirrored one holds neither.
  if (Gridded())
    ReleaseGrid();
  else if (!Mirrored())
    std::free(handles);
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::Clear()
{
  if (Gridded())
    ReleaseGrid();
  else if (!Mirrored())
    std::free(handles);
  handles = nullptr;
  count = capacityAndWidth = 0;
  // An empty ConnectionStore<true> counts as ordered, because any first kind keeps the order
  // rising. A store with an owner returns to the blockless mirrored form SetOwner gives.
  if constexpr (KindIndex)
    index.bits = OrderedBit;
  else if (index.owner != NoOwner)
  {
    index.owner |= GeometricBit;
    capacityAndWidth = BlocklessMark;
    mirrorBits = 0;
  }
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::SetOwner(const Compartment* owner)
{
  if constexpr (!KindIndex)
  {
    // Only an empty store is set up, since records already held might not match the steps from
    // this owner. A store with a block keeps it and just becomes geometric.
    if (count == 0 && owner != nullptr && owner->Handle() < NoOwner)
    {
      index.owner = owner->Handle() | GeometricBit;
      if (Capacity() == 0)
      {
        capacityAndWidth = BlocklessMark;
        mirrorBits = 0;
      }
    }
  }
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::ReleaseGrid()
{
  if constexpr (KindIndex)
    VoxelGrid::Release(grid.id);
}

template <bool KindIndex>
void ConnectionStore<KindIndex>::UseGrid(std::uint32_t gridId, const Compartment* owner)
{
  if constexpr (KindIndex)
  {
    // Only a fresh store takes a grid. AddUser counts the store as a user of the grid, and
    // VoxelGrid::Release in ReleaseGrid undoes that.
    if (count == 0 && Capacity() == 0 && !Gridded() && gridId != VoxelGrid::NoGrid &&
        owner != nullptr)
    {
      VoxelGrid::AddUser(gridId);
      capacityAndWidth = BlocklessMark;
      grid.id = gridId;
      gridOwner = owner;
      index.bits = OrderedBit;
    }
  }
}

template <bool KindIndex>
Compartment* ConnectionStore<KindIndex>::GridPartnerOfKind(short kind) const
{
  if constexpr (!KindIndex)
    return nullptr;
  else
  {
    // The partner is the grid cell at the owner's start plus the kind's step: start (4, 5, 6) and
    // kind 9, step (0, 1, 1), give cell (4, 6, 7).
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    return VoxelGrid::Grid(grid.id)->At(gridOwner->start[1] + o.dx,
                                         gridOwner->start[2] + o.dy,
                                         gridOwner->start[3] + o.dz);
  }
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::GridTakes(short kind, const Compartment* partner) const
{
  if constexpr (!KindIndex)
    return false;
  else
  {
    if (partner == nullptr || !ConnectionKinds::IsNeighbourKind(kind) || !Ordered())
      return false;
    // Every bit from kind upward must be clear. With kinds 17 and 20 held, 25 is taken, while 18
    // and 20 are not.
    const std::uint64_t kindBit = std::uint64_t(1) << kind;
    return (index.bits & KindBits & ~(kindBit - 1)) == 0 && GridPartnerOfKind(kind) == partner;
  }
}

template <bool KindIndex>
short ConnectionStore<KindIndex>::MirroredKind(int slot) const
{
  // The position of the slot-th set bit of mirrorBits gives the record's kind.
  return MirroredKindAtPosition(NthSetBit(mirrorBits, slot));
}

template <bool KindIndex>
short ConnectionStore<KindIndex>::MirroredKindAtPosition(int position)
{
  return Mirror().partnerKind[position];
}

template <bool KindIndex>
Compartment* ConnectionStore<KindIndex>::MirroredPartner(int slot) const
{
  if constexpr (KindIndex)
    return nullptr;
  else
  {
    const Compartment* owner = CompartmentRegistry::At(index.owner & ~GeometricBit);
    // The partner is whoever the owner's newest record of the matching owner kind names, so it
    // follows that record.
    return owner->connections.NewestOfKind(Mirror().ownerKind[NthSetBit(mirrorBits, slot)]);
  }
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::MirrorTakes(short kind, const Compartment* partner,
                                             int& position) const
{
  // Positions fill in rising order: a set bit at or above the kind's position refuses the record.
  position = MirrorPositions::Of(kind, Mirror().positionOfPartnerKind);
  if (partner == nullptr || position == MirrorPositions::None ||
      (mirrorBits >> position) != 0)
    return false;
  if constexpr (KindIndex)
    return false;
  else
  {
    // The kind must be the step between the two compartments, and the owner's newest record of the
    // owner kind must name this partner, so reading the record back gives the same partner.
    const std::uint32_t owner = index.owner & ~GeometricBit;
    if (GeometricKind(owner, partner->Handle()) != kind)
      return false;
    return CompartmentRegistry::At(owner)->connections.NewestOfKind(
               Mirror().ownerKind[position]) == partner;
  }
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::WriteOutPartners(int newCapacity)
{
  if (newCapacity < count)
    newCapacity = count;
  if (newCapacity == 0)
    newCapacity = 1;
  auto* block = static_cast<std::uint32_t*>(std::malloc(newCapacity * sizeof(std::uint32_t)));
  if (block == nullptr)
    return false;
  for (int slot = 0; slot < count; ++slot)
  {
    // PartnerAt counts from the front, so block slot s takes PartnerAt(count - 1 - s), and the
    // front ends at count - 1, where PushFront writes.
    const Compartment* partner = PartnerAt(count - 1 - slot);
    block[slot] = partner ? partner->Handle() : CompartmentRegistry::NullHandle;
  }
  if (Gridded())
    ReleaseGrid();
  handles = block;
  capacityAndWidth = static_cast<std::uint16_t>(newCapacity);
  return true;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::OwnerRecordChanging(short kind)
{
  // A mirrored partner is read from the owner's newest record of one kind, so the partners are
  // written out before that record changes. Returns false only when that fails.
  if (!Mirrored())
    return true;
  const int position = MirrorPositions::Of(kind, Mirror().positionOfOwnerKind);
  if (position == MirrorPositions::None || !((mirrorBits >> position) & 1))
    return true;
  return WriteOutPartners(count);
}

template <bool KindIndex>
short ConnectionStore<KindIndex>::GeometricKind(std::uint32_t owner, std::uint32_t partner)
{
  // Gives the kind of the step owner minus partner, or -1 when a handle gives null or the two are
  // not adjacent. Owner (5, 5, 5) and partner (4, 5, 5) give step (1, 0, 0), kind 18.
  const Compartment* o = CompartmentRegistry::At(owner);
  const Compartment* p = CompartmentRegistry::At(partner);
  if (o == nullptr || p == nullptr)
    return -1;
  const int dx = o->start[1] - p->start[1];
  const int dy = o->start[2] - p->start[2];
  const int dz = o->start[3] - p->start[3];
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || dz < -1 || dz > 1)
    return -1;
  return static_cast<short>(ConnectionKinds::KindOfOffset(dx, dy, dz));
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
bool ConnectionStore<KindIndex>::Rebuild(int newCapacity, bool wide, bool implied)
{
  // A block no bigger than count leaves no room, so the answer is false.
  if (newCapacity > MaxCapacity)
    newCapacity = MaxCapacity;
  if (newCapacity <= count)
    return false;
  const std::size_t kindBytes = KindBytesPerRecord(implied, wide);
  // The block holds newCapacity handles, then newCapacity kind entries of kindBytes each, or no
  // kind entries when the kinds are implied.
  auto* block = static_cast<std::uint32_t*>(
      std::malloc(newCapacity * (sizeof(std::uint32_t) + kindBytes)));
  if (block == nullptr)
    return false;
  // A store that never held a record has no block to copy from.
  if (count > 0)
    std::memcpy(block, handles, count * sizeof(std::uint32_t));
  void* newKinds = block + newCapacity;
  // Kinds are read through KindOf under the old layout and written in the new width, before the
  // old block is freed.
  if (!implied)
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
  // A mirrored or gridded store needs no room.
  return capacityAndWidth == BlocklessMark || n <= Capacity() ||
         Rebuild(n, Wide(), KindsImplied());
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::SetGridNeighbours(std::uint64_t kinds)
{
  if constexpr (!KindIndex)
    return false;
  else
  {
    // Only an empty gridded store takes its neighbour set, and it takes it all at once; the kind
    // bits keep it ordered.
    if (!Gridded() || count != 0 || (kinds & ~ConnectionKinds::NeighbourMask) != 0)
      return false;
    index.bits = OrderedBit | kinds;
    count = static_cast<std::uint16_t>(BitCount(kinds));
    return true;
  }
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::SetMirroredNeighbours(std::uint64_t ownerKinds)
{
  if (!Mirrored() || count != 0 || (ownerKinds & ~ConnectionKinds::NeighbourMask) != 0)
    return false;
  // Maps the owner kinds' mask to a mask of positions: owner kind 18, step (1, 0, 0), sets bit 13.
  const std::uint64_t bits = positionsOfOwnerKinds.Of(ownerKinds);
  mirrorBits = bits;
  count = static_cast<std::uint16_t>(BitCount(bits));
  return true;
}

template <bool KindIndex>
bool ConnectionStore<KindIndex>::PushFront(short kind, const Compartment* partner)
{
  // The record is first tried as a position bit; otherwise the partners are written out with room
  // for one more, and the block path below adds it.
  if (Mirrored())
  {
    int position = 0;
    if (MirrorTakes(kind, partner, position))
    {
      if (count == MaxRecords)
        return false;
      mirrorBits |= std::uint64_t(1) << position;
      ++count;
      return true;
    }
    if (count == MaxRecords || !WriteOutPartners(count + 1))
      return false;
  }
  if constexpr (KindIndex)
  {
    // Likewise, a record the grid gives becomes a kind bit, and anything else forces a block.
    if (Gridded())
    {
      if (GridTakes(kind, partner))
      {
        index.bits |= std::uint64_t(1) << kind;
        ++count;
        return true;
      }
      if (!WriteOutPartners(count + 1))
        return false;
    }
  }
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
  // A geometric store stays so while each kind is the step's from its partner.
  const std::uint32_t handle = partner ? partner->Handle() : CompartmentRegistry::NullHandle;
  bool staysGeometric = false;
  if constexpr (!KindIndex)
    staysGeometric = Geometric() && kind == GeometricKind(index.owner & ~GeometricBit, handle);
  const bool staysImplied = staysOrdered || staysGeometric;
  const bool leavesImplied = KindsImplied() && !staysImplied;
  const bool wide = Wide() || !FitsOneByte(kind);
  // Rebuild runs while the ordered or geometric flag is still set, so it writes out the old
  // implied kinds before the flags are cleared below.
  if (count == Capacity() || wide != Wide() || leavesImplied)
  {
    // A full store grows by NextCapacity; otherwise the block is rebuilt at its current size for
    // the new width or the written kinds.
    const int newCapacity = count == Capacity() ? NextCapacity(Capacity()) : Capacity();
    if (!Rebuild(newCapacity, wide, staysImplied))
      return false;
  }
  const int slot = count;
  handles[slot] = handle;
  if constexpr (KindIndex)
  {
    if (staysOrdered)
      index.bits |= kindBit;
    else
      index.bits &= ~OrderedBit;
  }
  else
  {
    if (!staysGeometric)
      index.owner &= ~GeometricBit;
  }
  if (!staysImplied)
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
  // The slot of a mirrored record is the number of set bits below its position, and the partner
  // found there must be the one given.
  if (Mirrored())
  {
    const int position = MirrorPositions::Of(kind, Mirror().positionOfPartnerKind);
    if (position == MirrorPositions::None || !((mirrorBits >> position) & 1))
      return false;
    const std::uint64_t below = mirrorBits & ((std::uint64_t(1) << position) - 1);
    if (partner == nullptr || MirroredPartner(BitCount(below)) != partner)
      return false;
    mirrorBits &= ~(std::uint64_t(1) << position);
    --count;
    return true;
  }
  if constexpr (KindIndex)
  {
    if (Gridded())
    {
      // The remaining kinds still rise, so clearing the kind bit is enough.
      if (OrderedSlot(index.bits, kind) < 0 || partner == nullptr ||
          GridPartnerOfKind(kind) != partner)
        return false;
      index.bits &= ~(std::uint64_t(1) << kind);
      --count;
      return true;
    }
  }
  const std::uint32_t handle = partner ? partner->Handle() : CompartmentRegistry::NullHandle;
  int slot = -1;
  bool ordered = false;
  if constexpr (KindIndex)
  {
    ordered = Ordered();
    // An ordered store finds the slot from its kind bits alone, but the handle must still match.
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
  // Later records shift down one slot. Handles and kind bytes lie in separate parts of the block,
  // so each part moves on its own.
  const int tail = count - 1 - slot;
  if (tail > 0)
  {
    const std::size_t kindBytes = KindBytesPerRecord(KindsImplied(), Wide());
    auto* kindsBase = static_cast<unsigned char*>(KindBytes());
    std::memmove(handles + slot, handles + slot + 1, tail * sizeof(std::uint32_t));
    if (kindBytes > 0)
      std::memmove(kindsBase + slot * kindBytes, kindsBase + (slot + 1) * kindBytes,
                   tail * kindBytes);
  }
  --count;
  if constexpr (KindIndex)
  {
    // Removing one kind leaves the rest rising, so the store stays ordered.
    if (ordered)
      index.bits &= ~(std::uint64_t(1) << kind);
  }
  return true;
}

template <bool KindIndex>
Compartment* ConnectionStore<KindIndex>::ScanNewestOfKind(short kind) const
{
  // A mirrored store answers from the kind's position; a block is scanned from the front, newest
  // first.
  if (Mirrored())
  {
    const int position = MirrorPositions::Of(kind, Mirror().positionOfPartnerKind);
    if (position == MirrorPositions::None || !((mirrorBits >> position) & 1))
      return nullptr;
    const std::uint64_t below = mirrorBits & ((std::uint64_t(1) << position) - 1);
    return MirroredPartner(BitCount(below));
  }
  for (int slot = count - 1; slot >= 0; --slot)
    if (KindOf(slot) == kind)
      return CompartmentRegistry::At(handles[slot]);
  return nullptr;
}

// Both variants are instantiated here, where their members are defined.
template class ConnectionStore<true>;
template class ConnectionStore<false>;

static_assert(sizeof(ConnectionStore<true>) == 24 && sizeof(ConnectionStore<false>) == 16,
              "stores kept to the size of their fields");
static_assert(VoxelGrid::NoGrid == 0xFFFFFFFFu, "GridOfRecords answers NoGrid for a store without grid");
