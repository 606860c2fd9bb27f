#include "reconstructionlib/levels/DistanceProof.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/GridRank.h"

namespace
{
constexpr std::uint8_t InList = 1;
constexpr std::uint8_t Tight = 2; // a partner of some compartment lies exactly its step away

// A step of a gridded record: the index offset of its voxel and its kind's
// bit (bit k - 9 for kind k) and weight. Steps in the same row along x
// stand side by side, dx rising: one rank lookup per row.
struct GridStep
{
  std::int64_t offset;
  std::uint32_t bit;
  int weight;
  int dx;
};

struct GridSteps
{
  GridStep step[26];
  int count = 0;
  // rowEnd[r]: one past the last step of row r; rows in the order stored.
  int rowEnd[9];
  int rowCount = 0;

  GridSteps(const VoxelGrid& grid, const RelaxationSteps& steps)
  {
    std::uint64_t kinds = 0;
    for (int i = 0; i < steps.kindCount; ++i)
      kinds |= std::uint64_t(1) << steps.kinds[i];
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
      {
        const int rowStart = count;
        for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
             ++kind)
        {
          const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
          if (!((kinds >> kind) & 1) || o.dy != dy || o.dz != dz)
            continue;
          step[count++] = {grid.StepOf(o.dx, o.dy, o.dz),
                           1u << (kind - ConnectionKinds::FirstNeighbour),
                           steps.weightOfKind[kind], o.dx};
        }
        // dx rising within the row (at most three steps).
        for (int a = rowStart; a < count; ++a)
          for (int b = a + 1; b < count; ++b)
            if (step[b].dx < step[a].dx)
              std::swap(step[a], step[b]);
        if (count > rowStart)
          rowEnd[rowCount++] = count;
      }
  }
};

template <class Count>
__attribute__((always_inline)) inline bool
Prove(const VoxelGrid& grid, std::int64_t bodyRank, const RelaxationSteps& steps,
      std::uint32_t gridId, const std::list<Compartment*>& compartments)
{
  // Distances are read only where the state says InList: left unset else.
  const std::size_t n = static_cast<std::size_t>(grid.Count());
  std::unique_ptr<int[]> distance(new (std::nothrow) int[n]);
  std::vector<std::uint8_t> state(n, 0);
  std::vector<std::uint32_t> ranks; // the list's, in grid order
  if (distance == nullptr)
    return false;
  ranks.reserve(compartments.size());
  std::int64_t guess = grid.Count() - 1;
  for (const Compartment* c : compartments)
  {
    const std::int64_t rank = GridRankOf(grid, c, guess);
    if (rank < 0 || state[static_cast<std::size_t>(rank)] != 0)
      return false;
    state[static_cast<std::size_t>(rank)] = InList;
    distance[static_cast<std::size_t>(rank)] = c->distance;
    ranks.push_back(static_cast<std::uint32_t>(rank));
    guess = rank - 1;
  }
  // A list made in reverse grid order needs no sorting.
  std::reverse(ranks.begin(), ranks.end());
  if (!std::is_sorted(ranks.begin(), ranks.end()))
    std::sort(ranks.begin(), ranks.end());
  if (state[static_cast<std::size_t>(bodyRank)] != InList ||
      distance[static_cast<std::size_t>(bodyRank)] != 0)
    return false;

  // The partner of rank r one step of weight w from a compartment at
  // distance d: reached, no further than d + w, and tight when exactly that.
  auto partner = [&](std::int64_t r, long long d, int w) {
    const std::size_t p = static_cast<std::size_t>(r);
    if (!(state[p] & InList) || distance[p] == Compartment::Unreached)
      return false;
    const long long reach = d + w;
    if (distance[p] > reach)
      return false;
    if (distance[p] == reach)
      state[p] |= Tight;
    return true;
  };

  const GridSteps gridSteps(grid, steps);
  std::int64_t block = -1;
  for (const std::uint32_t listed : ranks)
  {
    const std::int64_t rank = listed;
    const std::size_t at = listed;
    if (distance[at] == Compartment::Unreached)
      continue;
    const long long d = distance[at];
    const Compartment* c = grid.AtRank(rank);
    if (c->connections.GridOfRecords() != gridId)
    {
      for (int i = 0; i < steps.kindCount; ++i)
      {
        const int kind = steps.kinds[i];
        const Compartment* v = c->GetConnection(static_cast<short>(kind));
        if (v == nullptr)
          continue;
        const std::int64_t r = GridRankOf(grid, v, -1);
        if (r < 0 || !partner(r, d, steps.weightOfKind[kind]))
          return false;
      }
      continue;
    }
    // Gridded records: the grid's neighbours one step of each kind away.
    const std::uint32_t kinds =
        static_cast<std::uint32_t>(c->connections.GridKinds() >> ConnectionKinds::FirstNeighbour);
    const std::int64_t index = grid.IndexOfRank(rank, block);
    int s = 0;
    for (int row = 0; row < gridSteps.rowCount; ++row)
    {
      const int end = gridSteps.rowEnd[row];
      int first = s;
      while (first < end && !(kinds & gridSteps.step[first].bit))
        ++first;
      if (first == end)
      {
        s = end;
        continue;
      }
      // Ranks counted on from the row's first partner.
      std::int64_t previous = index + gridSteps.step[first].offset;
      if (!grid.HoldsIndex(previous))
        return false;
      std::int64_t r = grid.AddedBefore<Count>(previous);
      for (int k = first; k < end; ++k)
      {
        const GridStep& step = gridSteps.step[k];
        const std::int64_t p = index + step.offset;
        for (; previous < p; ++previous)
          r += grid.Occupied(previous);
        if (!(kinds & step.bit))
          continue;
        if (!grid.HoldsIndex(p) || !grid.Occupied(p) || !partner(r, d, step.weight))
          return false;
      }
      s = end;
    }
  }
  for (const std::uint32_t r : ranks)
    if (distance[r] != Compartment::Unreached && !(state[r] & Tight) && r != bodyRank)
      return false;
  return true;
}

__attribute__((target("popcnt"))) bool
ProveCountingByInstruction(const VoxelGrid& grid, std::int64_t bodyRank,
                           const RelaxationSteps& steps, std::uint32_t gridId,
                           const std::list<Compartment*>& compartments)
{
  return Prove<InstructionBitCount>(grid, bodyRank, steps, gridId, compartments);
}
} // namespace

bool DistancesAreRelaxed(const Compartment* body, const RelaxationSteps& steps,
                         std::uint32_t gridId, const std::list<Compartment*>& compartments,
                         BitCounting counting)
{
  if (body == nullptr || gridId == VoxelGrid::NoGrid)
    return false;
  for (int i = 0; i < steps.kindCount; ++i)
    if (!ConnectionKinds::IsNeighbourKind(steps.kinds[i]) || steps.weightOfKind[steps.kinds[i]] <= 0)
      return false;
  const VoxelGrid& grid = *VoxelGrid::Grid(gridId);
  const std::int64_t bodyRank = GridRankOf(grid, body, -1);
  if (bodyRank < 0)
    return false;
  if (counting == BitCounting::Fastest && HasBitCountInstruction())
    return ProveCountingByInstruction(grid, bodyRank, steps, gridId, compartments);
  return Prove<PortableBitCount>(grid, bodyRank, steps, gridId, compartments);
}
