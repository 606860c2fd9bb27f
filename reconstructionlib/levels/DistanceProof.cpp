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

// The rows of the steps as windows of three voxels: each row's index step
// to its dx = -1 voxel, and per voxel its kind's bit (0 for none) and weight.
struct RowWindows
{
  int count = 0;
  std::int64_t firstStep[8] = {};
  std::uint32_t bitAt[8][3] = {};
  int weightAt[8][3] = {};
  std::uint32_t ownBit[2] = {0, 0};
  int ownWeight[2] = {0, 0};
  // Index steps to the lowest and the highest voxel of any window.
  std::int64_t lowest = -1, highest = 1;

  explicit RowWindows(const StepRows& rows) : count(rows.rowCount)
  {
    for (int r = 0; r < count; ++r)
    {
      firstStep[r] = rows.rows[r].step - 1;
      for (int dx = 0; dx < 3; ++dx)
      {
        const int kind = rows.rows[r].kindAt[dx];
        bitAt[r][dx] = kind == 0 ? 0u : 1u << (kind - ConnectionKinds::FirstNeighbour);
        weightAt[r][dx] = kind == 0 ? 0 : rows.weightAt[r][dx];
      }
      lowest = std::min(lowest, firstStep[r]);
      highest = std::max(highest, firstStep[r] + 2);
    }
    for (int side = 0; side < 2; ++side)
    {
      const int kind = rows.ownKindAt[side];
      ownBit[side] = kind == 0 ? 0u : 1u << (kind - ConnectionKinds::FirstNeighbour);
      ownWeight[side] = kind == 0 ? 0 : rows.ownWeight[side];
    }
  }
  // The voxels of row r (bit dx for dx = -1, 0, 1) that the kinds step to.
  std::uint32_t Partners(int r, std::uint32_t kinds) const
  {
    return std::uint32_t((kinds & bitAt[r][0]) != 0) | std::uint32_t((kinds & bitAt[r][1]) != 0) << 1 |
           std::uint32_t((kinds & bitAt[r][2]) != 0) << 2;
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
  const RowWindows windows(rows);
  const int limit = Unreached - 1 - maxWeight;
  // For the voxel at windowIndex: the rank of each row's dx = -1 voxel and
  // which of the row's three voxels are occupied (bit dx). The next voxel's
  // windows are these moved on by one.
  std::int64_t rowRank[8] = {};
  std::uint32_t occupied[8] = {};
  std::int64_t windowIndex = -2;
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
    if (index + windows.lowest >= 0 && grid.HoldsIndex(index + windows.highest) && held <= limit)
    {
      // Every window lies inside the volume and every reach below
      // Unreached, so a partner that is not reached (or not in the list)
      // fails the bound.
      if (windowIndex == index - 1)
        for (int r = 0; r < windows.count; ++r)
        {
          rowRank[r] += occupied[r] & 1;
          occupied[r] = occupied[r] >> 1 |
                        std::uint32_t(grid.Occupied(index + windows.firstStep[r] + 2)) << 2;
        }
      else
        for (int r = 0; r < windows.count; ++r)
        {
          const std::int64_t first = index + windows.firstStep[r];
          rowRank[r] = grid.AddedBefore<Count>(first);
          occupied[r] = std::uint32_t(grid.Occupied(first)) | std::uint32_t(grid.Occupied(first + 1)) << 1 |
                        std::uint32_t(grid.Occupied(first + 2)) << 2;
        }
      windowIndex = index;
      bool far = false;
      // Partner q (when p is 1) at reach d + w.
      auto bound = [&](std::size_t q, int w, std::uint32_t p) {
        const int reach = held + w;
        const int v = distance[q];
        far |= p & (v > reach);
        state[q] |= (p & (v == reach)) << TightShift;
      };
      if (rows.allNeighbours && kinds == AllNeighbourKinds)
      {
        // All 26 neighbours recorded: whole rows of three consecutive ranks.
        std::uint32_t all = std::uint32_t(grid.Occupied(index - 1)) & std::uint32_t(grid.Occupied(index + 1));
        for (int r = 0; r < 8; ++r)
          all &= occupied[r] >> 2 & occupied[r] >> 1 & occupied[r];
        if (!all)
          return false;
        bound(at - 1, windows.ownWeight[0], 1);
        bound(at + 1, windows.ownWeight[1], 1);
        for (int r = 0; r < 8; ++r)
        {
          const std::size_t q = static_cast<std::size_t>(rowRank[r]);
          bound(q, windows.weightAt[r][0], 1);
          bound(q + 1, windows.weightAt[r][1], 1);
          bound(q + 2, windows.weightAt[r][2], 1);
        }
      }
      else
      {
        // Partners by mask; a voxel that is no partner is read at a rank
        // inside and its outcome dropped.
        const std::uint32_t left = (kinds & windows.ownBit[0]) != 0;
        const std::uint32_t right = (kinds & windows.ownBit[1]) != 0;
        const std::uint32_t own = std::uint32_t(grid.Occupied(index - 1)) | std::uint32_t(grid.Occupied(index + 1)) << 1;
        bool missing = ((left | right << 1) & ~own) != 0;
        bound(at - left, windows.ownWeight[0], left);
        bound(at + right, windows.ownWeight[1], right);
        for (int r = 0; r < windows.count; ++r)
        {
          const std::uint32_t m = windows.Partners(r, kinds);
          const std::uint32_t o = occupied[r];
          missing |= (m & ~o) != 0;
          const std::uint32_t p = m & o;
          const std::size_t q0 = static_cast<std::size_t>(rowRank[r]);
          const std::size_t q1 = q0 + (o & 1);
          const std::size_t q2 = q1 + (o >> 1 & 1);
          bound(p & 1 ? q0 : at, windows.weightAt[r][0], p & 1);
          bound(p & 2 ? q1 : at, windows.weightAt[r][1], p >> 1 & 1);
          bound(p & 4 ? q2 : at, windows.weightAt[r][2], p >> 2 & 1);
        }
        if (missing)
          return false;
      }
      if (far)
        return false;
      continue;
    }
    // Near the volume's ends (or at distances near Unreached) each record
    // on its own: the grid's neighbour one step of its kind away, on the own
    // row the ranks next to this one, on the others the ranks counted on from
    // the row's first partner.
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
