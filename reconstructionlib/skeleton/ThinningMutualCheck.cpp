#include <algorithm>
#include <cstdint>

#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/skeleton/RingQueue.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "reconstructionlib/skeleton/SkeletonThinning.h"

// Whether every neighbour a pattern names is a compartment of the list
// that names this one back. Then a destroyed compartment need only take
// its bit out of the patterns that hold it (see Doom). In reverse grid
// order each pair of neighbours along one of the 13 axes is seen twice,
// first from its lower end (in grid order), then from its upper end: the
// lower ends met from above must come in the order they were met from
// below, none missing on either side.
bool SkeletonThinning::PatternsAreMutual()
{
  // The lower ends waiting take four bytes each while the volume allows.
  return VoxelGrid::Grid(list.voxelGrid)->HoldsIndex(UINT32_MAX)
             ? PatternsAreMutualAs<std::int64_t>()
             : PatternsAreMutualAs<std::uint32_t>();
}

template <class Index>
bool SkeletonThinning::PatternsAreMutualAs()
{
  const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
  int axisOfBit[26];
  bool upwards[26];
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const int b = __builtin_ctz(bitOf[kind - ConnectionKinds::FirstNeighbour]);
    const int back = __builtin_ctz(bitTowards[kind - ConnectionKinds::FirstNeighbour]);
    stepOfBit[b] = grid.StepOf(o.dx, o.dy, o.dz);
    towardsOfBit[b] = bitTowards[kind - ConnectionKinds::FirstNeighbour];
    axisOfBit[b] = std::min(b, back);
    upwards[b] = stepOfBit[b] > 0;
  }
  RingQueue<Index> lowerEnds[26];
  std::int64_t block = -1;
  std::int64_t at = -1;
  for (std::size_t r = count; r-- > 0;)
  {
    at = IndexAfter(grid, at, gridCount - 1 - static_cast<std::int64_t>(r), block);
    for (std::uint32_t present = record[r] & PatternBits; present != 0; present &= present - 1)
    {
      const int b = __builtin_ctz(present);
      RingQueue<Index>& ends = lowerEnds[axisOfBit[b]];
      if (upwards[b])
        ends.push_back(static_cast<Index>(at));
      else if (!ends.empty() && static_cast<std::int64_t>(ends.front()) == at + stepOfBit[b])
        ends.pop_front();
      else
        return false;
    }
  }
  for (const RingQueue<Index>& ends : lowerEnds)
    if (!ends.empty())
      return false;
  return true;
}

std::int64_t SkeletonThinning::IndexAfter(const VoxelGrid& grid, std::int64_t after,
                                           std::int64_t rank, std::int64_t& block)
{
  if (after >= 0)
    for (std::int64_t p = after + 1; p <= after + 8; ++p)
      if (grid.Occupied(p))
        return p;
  return grid.IndexOfRank(rank, block);
}

// While the patterns are mutual, a destroyed compartment's pattern kept
// the neighbours still there when it went. For the closing removal it
// gets those that survive: the survivors' neighbours at the start, as
// each names those that name it.
void SkeletonThinning::RestoreDestroyedPatterns()
{
  const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
  for (std::size_t r = 0; r < count; ++r)
    if (Is(static_cast<int>(r), Destroyed))
      SetPattern(static_cast<int>(r), 0);
  std::size_t r = 0;
  for (Compartment* c : list.compartments)
  {
    const int rank = static_cast<int>(r++);
    if (Is(rank, Destroyed))
      continue;
    const std::int64_t at = GridIndexOf(grid, rank);
    for (std::uint32_t named = Skeletonization::CompartmentToPattern26(c); named != 0;
         named &= named - 1)
    {
      const int b = __builtin_ctz(named);
      const int n = ListRankOfGridRank(grid.RankAtIndex(at + stepOfBit[b]));
      if (Is(n, Destroyed))
        record[static_cast<std::size_t>(n)] |= towardsOfBit[b];
    }
  }
}
