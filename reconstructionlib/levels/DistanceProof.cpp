#include "reconstructionlib/levels/DistanceProof.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr int Unreached = Compartment::Unreached;

// The distances and states of the grid's ranks, read from the list in one
// walk; ranks not in the list hold Unreached (no partner may be either).
class RankedList
{
public:
  explicit RankedList(std::size_t n)
      : distance(new (std::nothrow) int[n + 1]), state(new (std::nothrow) std::uint32_t[n]),
        tight(new (std::nothrow) std::uint8_t[n + 1]), n(n)
  {
  }
  // False when memory ran out or a compartment of the list is off the grid
  // or in it twice.
  bool Read(const VoxelGrid& grid, std::uint32_t gridId, const std::list<Compartment*>& compartments)
  {
    if (distance == nullptr || state == nullptr || tight == nullptr)
      return false;
    std::fill_n(distance.get(), n + 1, Unreached);
    std::fill_n(state.get(), n, 0u);
    std::fill_n(tight.get(), n + 1, std::uint8_t(0));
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

  // One more, so that a row of three can be read as four.
  std::unique_ptr<int[]> distance;
  std::unique_ptr<std::uint32_t[]> state;
  // Whether a partner of some compartment lies exactly its step away; one
  // more, so that the rank after the last may be marked with 0.
  std::unique_ptr<std::uint8_t[]> tight;
  const std::size_t n;
};

// The rows of the steps as windows of three voxels, the own row's (its
// middle voxel the compartment itself, no partner) among them: each row's
// index step to its dx = -1 voxel, and per voxel its kind's bit (0 for none)
// and weight.
struct RowWindows
{
  int count = 0;
  std::int64_t firstStep[9] = {};
  std::uint32_t bitAt[9][3] = {};
  int weightAt[9][4] = {}; // the fourth 0, for reading rows as four
  // Index steps to the lowest and the highest voxel of any window.
  std::int64_t lowest = -1, highest = 1;

  explicit RowWindows(const StepRows& rows)
  {
    for (int r = 0; r < rows.rowCount; ++r)
      Add(rows.rows[r].step - 1, rows.rows[r].kindAt, rows.weightAt[r]);
    if (rows.ownRowKinds != 0)
    {
      const int kindAt[3] = {rows.ownKindAt[0], 0, rows.ownKindAt[1]};
      const int weightOf[3] = {rows.ownWeight[0], 0, rows.ownWeight[1]};
      Add(-1, kindAt, weightOf);
    }
  }
  // The voxels of row r (bit dx for dx = -1, 0, 1) that the kinds step to.
  std::uint32_t Partners(int r, std::uint32_t kinds) const
  {
    return std::uint32_t((kinds & bitAt[r][0]) != 0) | std::uint32_t((kinds & bitAt[r][1]) != 0) << 1 |
           std::uint32_t((kinds & bitAt[r][2]) != 0) << 2;
  }

private:
  void Add(std::int64_t first, const int* kindAt, const int* weightOf)
  {
    for (int dx = 0; dx < 3; ++dx)
    {
      bitAt[count][dx] = kindAt[dx] == 0 ? 0u : 1u << (kindAt[dx] - ConnectionKinds::FirstNeighbour);
      weightAt[count][dx] = kindAt[dx] == 0 ? 0 : weightOf[dx];
    }
    firstStep[count++] = first;
    lowest = std::min(lowest, first);
    highest = std::max(highest, first + 2);
  }
};

// Rows of three partners are checked four voxels at once where the
// processor's vector instructions allow (with the bit counting instruction;
// the portable counting checks them one by one).
template <class Count>
__attribute__((always_inline)) inline bool
Prove(const VoxelGrid& grid, std::int64_t bodyRank, const RelaxationSteps& steps,
      std::uint32_t gridId, const std::list<Compartment*>& compartments)
{
#if defined(__SSE2__)
  constexpr bool FourAtOnce = std::is_same<Count, InstructionBitCount>::value;
#else
  constexpr bool FourAtOnce = false;
#endif
  const std::size_t n = static_cast<std::size_t>(grid.Count());
  RankedList list(n);
  if (!list.Read(grid, gridId, compartments))
    return false;
  int* const distance = list.distance.get();
  std::uint32_t* const state = list.state.get();
  std::uint8_t* const tight = list.tight.get();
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
      tight[p] = 1;
    return true;
  };

  const StepRows rows(grid, steps);
  const RowWindows windows(rows);
  // Each window's partners of a compartment with all 26 neighbours.
  std::uint32_t allPartners[9] = {};
  for (int r = 0; r < windows.count; ++r)
    allPartners[r] = windows.Partners(r, AllNeighbourKinds);
  const int limit = Unreached - 1 - steps.MaxWeight();
  // For the voxel at windowIndex: the rank of each row's dx = -1 voxel,
  // which of the row's three voxels are occupied (bit dx), and which were
  // found tight (marked when they leave the window). The next voxel's
  // windows are these moved on by one.
  std::int64_t rowRank[9] = {};
  std::uint32_t occupied[9] = {};
  std::uint32_t pending[9] = {};
  auto markPending = [&](int r) {
    const std::size_t q0 = static_cast<std::size_t>(rowRank[r]);
    const std::size_t q1 = q0 + (occupied[r] & 1);
    const std::size_t q2 = q1 + (occupied[r] >> 1 & 1);
    tight[q0] |= pending[r] & 1;
    tight[q1] |= pending[r] >> 1 & 1;
    tight[q2] |= pending[r] >> 2 & 1;
    pending[r] = 0;
  };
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
          tight[static_cast<std::size_t>(rowRank[r])] |= pending[r] & 1;
          pending[r] >>= 1;
          rowRank[r] += occupied[r] & 1;
          occupied[r] = occupied[r] >> 1 |
                        std::uint32_t(grid.Occupied(index + windows.firstStep[r] + 2)) << 2;
        }
      else
        for (int r = 0; r < windows.count; ++r)
        {
          markPending(r);
          const std::int64_t first = index + windows.firstStep[r];
          rowRank[r] = grid.AddedBefore<Count>(first);
          occupied[r] = grid.OccupancyOfThree(first);
        }
      windowIndex = index;
      bool far = false;
      // Partner q (when p is 1) at reach d + w; tightness kept as bit dx.
      auto bound = [&](int r, int dx, std::size_t q, std::uint32_t p) {
        const int reach = held + windows.weightAt[r][dx];
        const int v = distance[q];
        far |= p & (v > reach);
        pending[r] |= (p & (v == reach)) << dx;
      };
      // The same for the three consecutive ranks of row r at once, the
      // partners given by bit dx of lanes.
      auto fourAtOnce = [&](int r, std::uint32_t lanes) {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(distance + rowRank[r]));
        const __m128i reach = _mm_add_epi32(
            _mm_set1_epi32(held), _mm_loadu_si128(reinterpret_cast<const __m128i*>(windows.weightAt[r])));
        pending[r] |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, reach)))) & lanes;
        return (static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, reach)))) & lanes) != 0;
#else
        static_cast<void>(r); // not called without the vector instructions
        static_cast<void>(lanes);
        return false;
#endif
      };
      if (rows.allNeighbours && kinds == AllNeighbourKinds)
      {
        // All 26 neighbours recorded: whole rows of three consecutive ranks
        // (the own row's middle one this compartment).
        std::uint32_t all = 1;
        for (int r = 0; r < 9; ++r)
          all &= occupied[r] >> 2 & occupied[r] >> 1 & occupied[r];
        if (!all)
          return false;
        if constexpr (FourAtOnce)
          for (int r = 0; r < 9; ++r)
            far |= fourAtOnce(r, allPartners[r]);
        else
          for (int r = 0; r < 9; ++r)
          {
            const std::size_t q = static_cast<std::size_t>(rowRank[r]);
            const std::uint32_t middle = windows.bitAt[r][1] != 0;
            bound(r, 0, q, 1);
            bound(r, 1, q + 1, middle);
            bound(r, 2, q + 2, 1);
          }
      }
      else
      {
        // Partners by mask; a voxel that is no partner is read at a rank
        // inside and its outcome dropped.
        bool missing = false;
        for (int r = 0; r < windows.count; ++r)
        {
          const std::uint32_t m = windows.Partners(r, kinds);
          const std::uint32_t o = occupied[r];
          missing |= (m & ~o) != 0;
          const std::uint32_t p = m & o;
          if constexpr (FourAtOnce)
            if (o == 7)
            {
              far |= fourAtOnce(r, p);
              continue;
            }
          const std::size_t q0 = static_cast<std::size_t>(rowRank[r]);
          const std::size_t q1 = q0 + (o & 1);
          const std::size_t q2 = q1 + (o >> 1 & 1);
          bound(r, 0, p & 1 ? q0 : at, p & 1);
          bound(r, 1, p & 2 ? q1 : at, p >> 1 & 1);
          bound(r, 2, p & 4 ? q2 : at, p >> 2 & 1);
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
  for (int r = 0; r < windows.count; ++r)
    markPending(r);
  for (std::size_t r = 0; r < n; ++r)
    if (distance[r] != Unreached && !tight[r] && static_cast<std::int64_t>(r) != bodyRank)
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
