#include "reconstructionlib/levels/DistanceProof.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/GridRank.h"
#include "reconstructionlib/levels/StepRows.h"

namespace
{
// State of a rank: the neighbour kinds of a gridded compartment (bit k - 9
// for kind k) and these.
constexpr std::uint32_t InList = 1u << 26;
constexpr std::uint32_t Gridded = 1u << 27;
constexpr int TightShift = 28; // a partner of some compartment lies exactly its step away
constexpr std::uint32_t Tight = 1u << TightShift;

constexpr int Unreached = Compartment::Unreached;

// The distances and states of the grid's ranks, read from the list in one
// walk; ranks not in the list hold Unreached (no partner may be either).
class RankedList
{
public:
  explicit RankedList(std::size_t n)
      : distance(new (std::nothrow) int[n]), state(new (std::nothrow) std::uint32_t[n]), n(n)
  {
  }
  // False when memory ran out or a compartment of the list is off the grid
  // or in it twice.
  bool Read(const VoxelGrid& grid, std::uint32_t gridId, const std::list<Compartment*>& compartments)
  {
    if (distance == nullptr || state == nullptr)
      return false;
    std::fill_n(distance.get(), n, Unreached);
    std::fill_n(state.get(), n, 0u);
    // A list in reverse grid order (as the finest level is made) needs no
    // position lookups.
    std::int64_t guess = grid.Count() - 1;
    for (const Compartment* c : compartments)
    {
      const std::int64_t rank = GridRankOf(grid, c, guess);
      if (rank < 0 || (state[static_cast<std::size_t>(rank)] & InList))
        return false;
      std::uint32_t s = InList;
      if (c->connections.GridOfRecords() == gridId)
        s |= Gridded |
             static_cast<std::uint32_t>(c->connections.GridKinds() >> ConnectionKinds::FirstNeighbour);
      state[static_cast<std::size_t>(rank)] = s;
      distance[static_cast<std::size_t>(rank)] = c->distance;
      guess = rank - 1;
    }
    return true;
  }

  std::unique_ptr<int[]> distance;
  std::unique_ptr<std::uint32_t[]> state;
  const std::size_t n;
};

// The fully surrounded case: the own row's two partners and the eight other
// rows' three, by index step of the row's dx = -1 voxel.
struct SurroundingRows
{
  std::int64_t firstStep[8];
  int weightAt[8][3];
  int ownWeight[2];
  // Index steps to the lowest and the highest partner.
  std::int64_t lowest, highest;

  explicit SurroundingRows(const StepRows& rows)
  {
    lowest = -1;
    highest = 1;
    for (int r = 0; r < 8 && r < rows.rowCount; ++r)
    {
      firstStep[r] = rows.rows[r].step - 1;
      for (int dx = 0; dx < 3; ++dx)
        weightAt[r][dx] = rows.weightAt[r][dx];
      lowest = std::min(lowest, firstStep[r]);
      highest = std::max(highest, firstStep[r] + 2);
    }
    ownWeight[0] = rows.ownWeight[0];
    ownWeight[1] = rows.ownWeight[1];
  }
};

template <class Count>
__attribute__((always_inline)) inline bool
Prove(const VoxelGrid& grid, std::int64_t bodyRank, const RelaxationSteps& steps,
      std::uint32_t gridId, const std::list<Compartment*>& compartments)
{
  const std::size_t n = static_cast<std::size_t>(grid.Count());
  RankedList list(n);
  if (!list.Read(grid, gridId, compartments))
    return false;
  int* const distance = list.distance.get();
  std::uint32_t* const state = list.state.get();
  if (distance[static_cast<std::size_t>(bodyRank)] != 0)
    return false;

  // The partner of rank r one step of weight w from a compartment at
  // distance d: reached, no further than d + w, and tight when exactly that.
  auto partner = [&](std::int64_t r, long long d, int w) {
    const std::size_t p = static_cast<std::size_t>(r);
    if (distance[p] == Unreached)
      return false;
    const long long reach = d + w;
    if (distance[p] > reach)
      return false;
    if (distance[p] == reach)
      state[p] |= Tight;
    return true;
  };

  std::uint64_t stepKinds = 0;
  int maxWeight = 0;
  for (int i = 0; i < steps.kindCount; ++i)
  {
    stepKinds |= std::uint64_t(1) << steps.kinds[i];
    maxWeight = std::max(maxWeight, steps.weightOfKind[steps.kinds[i]]);
  }
  const StepRows rows(grid, stepKinds, steps.weightOfKind);
  const SurroundingRows around(rows);
  // Ranks of the rows' dx = -1 voxels for the compartment at streakIndex,
  // when it was fully surrounded: the next voxel's rows start one rank on.
  std::int64_t rowRank[8] = {};
  std::int64_t streakIndex = -2;
  std::int64_t block = -1;
  std::int64_t lastRank = -2, lastIndex = 0;
  for (std::size_t at = 0; at < n; ++at)
  {
    const int held = distance[at];
    if (held == Unreached)
      continue;
    const std::uint32_t s = state[at];
    const std::int64_t rank = static_cast<std::int64_t>(at);
    const long long d = held;
    if (!(s & Gridded))
    {
      const Compartment* c = grid.AtRank(rank);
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
    // The voxel after the last one's, or looked up.
    std::int64_t index;
    if (lastRank == rank - 1 && grid.HoldsIndex(lastIndex + 1) && grid.Occupied(lastIndex + 1))
      index = lastIndex + 1;
    else
      index = grid.IndexOfRank(rank, block);
    lastRank = rank;
    lastIndex = index;
    const std::uint32_t kinds = s & AllNeighbourKinds;
    if (rows.allNeighbours && kinds == AllNeighbourKinds && held <= Unreached - 1 - maxWeight)
    {
      // All 26 neighbours recorded: every reach lies below Unreached, so a
      // partner that is not reached (or not in the list) fails the bound.
      if (index + around.lowest < 0 || !grid.HoldsIndex(index + around.highest) ||
          !grid.Occupied(index - 1) || !grid.Occupied(index + 1))
        return false;
      if (streakIndex == index - 1)
      {
        for (int r = 0; r < 8; ++r)
        {
          if (!grid.Occupied(index + around.firstStep[r] + 2))
            return false;
          ++rowRank[r];
        }
      }
      else
      {
        for (int r = 0; r < 8; ++r)
        {
          const std::int64_t first = index + around.firstStep[r];
          if (!grid.Occupied(first) || !grid.Occupied(first + 1) || !grid.Occupied(first + 2))
            return false;
          rowRank[r] = grid.AddedBefore<Count>(first);
        }
      }
      streakIndex = index;
      const int dist = held;
      bool far = false;
      auto bound = [&](std::size_t q, int w) {
        const int reach = dist + w;
        const int v = distance[q];
        far |= v > reach;
        state[q] |= static_cast<std::uint32_t>(v == reach) << TightShift;
      };
      bound(at - 1, around.ownWeight[0]);
      bound(at + 1, around.ownWeight[1]);
      for (int r = 0; r < 8; ++r)
      {
        const std::size_t q = static_cast<std::size_t>(rowRank[r]);
        bound(q, around.weightAt[r][0]);
        bound(q + 1, around.weightAt[r][1]);
        bound(q + 2, around.weightAt[r][2]);
      }
      if (far)
        return false;
      continue;
    }
    // Each record is the grid's neighbour one step of its kind away: on the
    // own row the ranks next to this one, on the others the ranks counted on
    // from the row's first partner.
    if (kinds & rows.ownRowKinds)
      for (int side = 0; side < 2; ++side)
      {
        const int kind = rows.ownKindAt[side];
        if (kind == 0 || !((kinds >> (kind - ConnectionKinds::FirstNeighbour)) & 1))
          continue;
        const std::int64_t p = index + (side ? 1 : -1);
        if (!grid.HoldsIndex(p) || !grid.Occupied(p) ||
            !partner(rank + (side ? 1 : -1), d, steps.weightOfKind[kind]))
          return false;
      }
    for (int r = 0; r < rows.rowCount; ++r)
    {
      const StepRows::Row& row = rows.rows[r];
      if (!(kinds & row.kinds))
        continue;
      int first = 0;
      while (row.kindAt[first] == 0 || !((kinds >> (row.kindAt[first] - ConnectionKinds::FirstNeighbour)) & 1))
        ++first;
      std::int64_t p = index + row.step + first - 1;
      if (!grid.HoldsIndex(p))
        return false;
      std::int64_t r2 = grid.AddedBefore<Count>(p);
      for (int dx = first; dx < 3; ++dx, ++p)
      {
        const int kind = row.kindAt[dx];
        if (kind != 0 && ((kinds >> (kind - ConnectionKinds::FirstNeighbour)) & 1))
        {
          if (!grid.HoldsIndex(p) || !grid.Occupied(p) || !partner(r2, d, steps.weightOfKind[kind]))
            return false;
        }
        if (grid.HoldsIndex(p))
          r2 += grid.Occupied(p);
      }
    }
  }
  for (std::size_t r = 0; r < n; ++r)
    if (distance[r] != Unreached && !(state[r] & Tight) && static_cast<std::int64_t>(r) != bodyRank)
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
