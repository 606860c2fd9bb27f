#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/skeleton/RankSort.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "reconstructionlib/skeleton/SkeletonThinning.h"

// Boundary marking and the passes of the thinning, and what a destroyed
// compartment does to its neighbours. The hot loops are compiled once per
// way of counting the grid's bits.

void SkeletonThinning::JoinVisited()
{
  // At the start they come in list order already.
  if (!std::is_sorted(toVisit.begin(), toVisit.end()))
    SortRanks(toVisit);
  if (ordered.empty())
  {
    ordered.swap(toVisit);
    std::vector<int>().swap(toVisit);
    return;
  }
  std::size_t known = ordered.size();
  std::size_t added = toVisit.size();
  ordered.reserve(known + added);
  ordered.resize(known + added);
  // From the back, so nothing is overwritten before it is read.
  for (std::size_t out = known + added; added > 0;)
    ordered[--out] = known > 0 && ordered[known - 1] > toVisit[added - 1] ? ordered[--known]
                                                                         : toVisit[--added];
  std::vector<int>().swap(toVisit);
}

void SkeletonThinning::Refresh(int r)
{
  if (Is(r, Stale))
  {
    SetPattern(r, Skeletonization::CompartmentToPattern26(inOrder[r]));
    Forget(r);
    record[static_cast<std::size_t>(r)] &= ~Stale;
  }
}

int SkeletonThinning::RankOf(const Compartment* partner) const
{
  const int r = partner->nrOfNeighbours;
  return (r >= 0 && static_cast<std::size_t>(r) < count && inOrder[r] == partner &&
          !Is(r, Destroyed))
             ? r
             : -1;
}

void SkeletonThinning::Touch(const Compartment* partner)
{
  const int r = RankOf(partner);
  if (r >= 0)
  {
    Visit(r);
    record[static_cast<std::size_t>(r)] |= Stale;
  }
}

void SkeletonThinning::TouchNeighbours(const Compartment* c)
{
  const std::uint32_t gridId = c->connections.GridOfRecords();
  if (gridId == VoxelGrid::NoGrid || gridId != list.voxelGrid)
  {
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
         ++kind)
      if (Compartment* n = c->GetConnection(static_cast<short>(kind)))
        Touch(n);
    return;
  }
  const VoxelGrid& grid = *VoxelGrid::Grid(gridId);
  const std::int64_t at = grid.IndexOf(c->start[1], c->start[2], c->start[3]);
  for (std::uint64_t kinds = c->connections.GridKinds(); kinds != 0; kinds &= kinds - 1)
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(__builtin_ctzll(kinds));
    const std::int64_t g = grid.RankAtIndex(at + grid.StepOf(o.dx, o.dy, o.dz));
    const int r = ListRankOfGridRank(g);
    if (r >= 0 && !Is(r, Destroyed))
    {
      Visit(r);
      record[static_cast<std::size_t>(r)] |= Stale;
    }
  }
}

template <class Count>
__attribute__((always_inline)) inline void SkeletonThinning::Doom(int r)
{
  const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
  if (mutual)
  {
    // The pattern holds exactly the neighbours still there; those gone
    // need not hear of it (see RestoreDestroyedPatterns). All are ranked
    // before the first is updated: the neighbours in other planes lie far
    // apart in the arrays, and their loads then overlap.
    const std::int64_t at = GridIndexOf(r);
    int neighbour[26];
    std::uint32_t towards[26];
    int found = 0;
    for (std::uint32_t present = PatternOf(r); present != 0;
         present &= present - 1)
    {
      const int b = __builtin_ctz(present);
      // A named neighbour is on the grid and in the list, which stands in
      // reverse grid order.
      const int n =
          static_cast<int>(gridCount - 1 - grid.template AddedBefore<Count>(at + stepOfBit[b]));
      neighbour[found] = n;
      towards[found++] = towardsOfBit[b];
    }
    for (int i = 0; i < found; ++i)
    {
      // Forgets the templates' answer and visits it, in one update.
      std::uint32_t& word = record[static_cast<std::size_t>(neighbour[i])];
      if ((word & Visited) == 0)
        toVisit.push_back(neighbour[i]);
      word = (word & ~(towards[i] | Answered | Deleteable)) | Visited;
    }
    record[static_cast<std::size_t>(r)] |= Destroyed;
    return;
  }
  std::int64_t x = 0, y = 0, z = 0;
  grid.PositionOfIndex(GridIndexOf(r), x, y, z);
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const std::int64_t g = grid.RankAt(x + o.dx, y + o.dy, z + o.dz);
    if (g < 0)
      continue;
    const int n = ListRankOfGridRank(g);
    if (n < 0)
      continue;
    // Also a destroyed neighbour's pattern loses the bit: at the end it
    // tells which of its records name destroyed compartments.
    record[static_cast<std::size_t>(n)] &= ~bitTowards[kind - ConnectionKinds::FirstNeighbour];
    if (Is(n, Destroyed))
      continue;
    Forget(n);
    Visit(n);
  }
  record[static_cast<std::size_t>(r)] |= Destroyed;
}

template <class Count>
__attribute__((always_inline)) inline void SkeletonThinning::Destroy(int r)
{
  if (deferred)
  {
    Doom<Count>(r);
    return;
  }
  Compartment* c = inOrder[r];
  TouchNeighbours(c);
  // A mirrored reverse store's partners are the own partners just touched.
  if (!c->reverseConnections.PartnersAreOwnersPartners())
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
      Touch(c->reverseConnections.PartnerAt(i));
  record[static_cast<std::size_t>(r)] |= Destroyed;
  list.RemoveFromShellList(c);
  delete c;
}

template <class Count>
__attribute__((always_inline)) inline void SkeletonThinning::MarkCounting(short n)
{
  if constexpr (!ImagePath)
    std::cout << "Mark boundary compartments with neigbourhoodType:" << n << std::endl;
  JoinVisited();
  const uint32_t tested = bits.Of(n);
  std::size_t kept = 0;
  candidates.clear();
  for (int r : ordered)
  {
    if (Is(r, Destroyed))
      continue;
    ordered[kept++] = r;
    Refresh(r);
    const int present = Count::Of(PatternOf(r) & tested);
    if (present < n && !Is(r, Guarded))
      candidates.push_back({r, static_cast<std::uint8_t>(present)});
  }
  ordered.resize(kept);
}

template <class Count>
__attribute__((always_inline)) inline int SkeletonThinning::PassCounting(int maxNeighbours)
{
  int removed = 0;
  std::size_t kept = 0;
  for (const Candidate candidate : candidates)
  {
    // The count is the one of the last marking, as on the compartment.
    const int r = candidate.rank;
    if (candidate.marked <= maxNeighbours)
    {
      Refresh(r);
      if (!Is(r, Answered))
        record[r] |= Answered | (table.IsDeleteable(PatternOf(r)) ? Deleteable : 0u);
      if (Is(r, Deleteable))
      {
        Destroy<Count>(r);
        ++removed;
        continue;
      }
    }
    candidates[kept++] = candidate;
  }
  candidates.resize(kept);
  return removed;
}

namespace
{
__attribute__((target("popcnt"))) int PassCountingByInstruction(SkeletonThinning& thinning,
                                                                 int maxNeighbours)
{
  return thinning.PassCounting<InstructionBitCount>(maxNeighbours);
}

__attribute__((target("popcnt"))) void MarkCountingByInstruction(SkeletonThinning& thinning,
                                                                 short n)
{
  thinning.MarkCounting<InstructionBitCount>(n);
}
} // namespace

void SkeletonThinning::Mark(short n)
{
  if (byInstruction)
    MarkCountingByInstruction(*this, n);
  else
    MarkCounting<PortableBitCount>(n);
}

int SkeletonThinning::Pass(int maxNeighbours)
{
  return byInstruction ? PassCountingByInstruction(*this, maxNeighbours)
                       : PassCounting<PortableBitCount>(maxNeighbours);
}
