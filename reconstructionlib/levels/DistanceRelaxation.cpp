#include "reconstructionlib/levels/DistanceRelaxation.h"

#include <algorithm>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/GridRank.h"

namespace
{
constexpr std::size_t PrefetchDistance = 8;

int MaxWeight(const RelaxationSteps& steps)
{
  int maxWeight = 0;
  for (int i = 0; i < steps.kindCount; ++i)
    maxWeight = std::max(maxWeight, steps.weightOfKind[steps.kinds[i]]);
  return maxWeight;
}

// Queued entries lie at most maxWeight above the distance being taken up: a
// ring of maxWeight + 1 buckets holds them all. An entry whose compartment
// improved again since it was queued is stale and passed over.
template <class Entry>
class BucketRing
{
public:
  explicit BucketRing(int maxWeight) : ring(static_cast<std::size_t>(maxWeight) + 1) {}
  void Push(long long distance, const Entry& e)
  {
    ring[static_cast<std::size_t>(distance) % ring.size()].push_back(e);
    ++queued;
  }
  // Calls take(entry) for the entries of each distance from 0 upwards, until
  // none is queued; take may push entries of larger distances.
  template <class Take>
  void Drain(Take take)
  {
    for (long long d = 0; queued > 0; ++d)
    {
      std::vector<Entry>& bucket = ring[static_cast<std::size_t>(d) % ring.size()];
      queued -= bucket.size();
      for (std::size_t e = 0; e < bucket.size(); ++e)
        take(d, bucket, e);
      bucket.clear();
    }
  }

private:
  std::vector<std::vector<Entry>> ring;
  std::size_t queued = 0;
};
} // namespace

void RelaxDistances(Compartment* body, const RelaxationSteps& steps)
{
  BucketRing<Compartment*> ring(MaxWeight(steps));
  body->distance = 0;
  ring.Push(0, body);
  ring.Drain([&](long long d, const std::vector<Compartment*>& bucket, std::size_t e) {
    // The entries are scattered over the heap: fetch a later one early.
    if (e + PrefetchDistance < bucket.size())
      __builtin_prefetch(&bucket[e + PrefetchDistance]->connections);
    Compartment* c = bucket[e];
    if (c->distance != d)
      return;
    for (int i = 0; i < steps.kindCount; ++i)
    {
      const int kind = steps.kinds[i];
      Compartment* n = c->GetConnection(static_cast<short>(kind));
      if (n == nullptr)
        continue;
      const long long candidate = d + steps.weightOfKind[kind];
      if (candidate < n->distance)
      {
        n->distance = static_cast<int>(candidate);
        ring.Push(candidate, n);
      }
    }
  });
}

namespace
{
// Distances by grid rank, and whether each compartment's records are its
// grid neighbours (with their kinds): read from the compartment when first
// met, and the improved distances written back at the end.
class RankedDistances
{
public:
  RankedDistances(const VoxelGrid& grid, std::uint32_t gridId)
      : grid(grid), gridId(gridId), ranked(static_cast<std::size_t>(grid.Count()), Ranked{0, 0})
  {
  }
  int& operator[](std::int64_t rank)
  {
    Ranked& r = ranked[static_cast<std::size_t>(rank)];
    if (!(r.state & Read))
      ReadFrom(r, grid.AtRank(rank));
    return r.distance;
  }
  // The neighbour kinds of a gridded compartment read before (bit k - 9 for
  // kind k), or false when its records are held otherwise.
  bool GridKinds(std::int64_t rank, std::uint32_t& kinds) const
  {
    const std::uint32_t s = ranked[static_cast<std::size_t>(rank)].state;
    kinds = s & NeighbourKinds;
    return (s & Gridded) != 0;
  }
  // Reads the compartments of a list up front, in one walk: a list in
  // reverse grid order (as the finest level is made) needs no position
  // lookups.
  void ReadAhead(const std::list<Compartment*>& compartments)
  {
    std::int64_t guess = grid.Count() - 1;
    for (const Compartment* c : compartments)
    {
      const std::int64_t rank = GridRankOf(grid, c, guess);
      if (rank < 0)
        continue;
      ReadFrom(ranked[static_cast<std::size_t>(rank)], c);
      guess = rank - 1;
    }
  }
  void Prefetch(std::int64_t rank) const { __builtin_prefetch(&ranked[static_cast<std::size_t>(rank)]); }
  void Improve(std::int64_t rank, int d)
  {
    Ranked& r = ranked[static_cast<std::size_t>(rank)];
    r.distance = d;
    r.state |= Improved;
  }
  void WriteBack() const
  {
    for (std::size_t r = 0; r < ranked.size(); ++r)
      if (ranked[r].state & Improved)
        grid.AtRank(static_cast<std::int64_t>(r))->distance = ranked[r].distance;
  }

private:
  static constexpr std::uint32_t NeighbourKinds = (1u << 26) - 1;
  static constexpr std::uint32_t Read = 1u << 26;
  static constexpr std::uint32_t Improved = 1u << 27;
  static constexpr std::uint32_t Gridded = 1u << 28;

  // Distance and state side by side: a step reads one place per partner.
  struct Ranked
  {
    int distance;
    std::uint32_t state;
  };

  void ReadFrom(Ranked& r, const Compartment* c)
  {
    r.distance = c->distance;
    std::uint32_t s = Read;
    if (c->connections.GridOfRecords() == gridId)
      s |= Gridded |
           static_cast<std::uint32_t>(c->connections.GridKinds() >> ConnectionKinds::FirstNeighbour);
    r.state = s;
  }

  const VoxelGrid& grid;
  const std::uint32_t gridId;
  std::vector<Ranked> ranked;
};

struct RankedEntry
{
  std::int64_t index; // position in the grid's volume
  std::uint32_t rank;
};

// The steps by row of the neighbourhood: the 3 x 3 rows along x around a
// voxel, each with the kinds (bit k - 9 for kind k) of its up to three
// voxels from dx = -1 to 1. A voxel's partners of one row have consecutive
// ranks: one rank lookup per row finds them all.
struct StepRows
{
  struct Row
  {
    std::int64_t step = 0; // index step to the row's dx = 0 voxel
    std::uint32_t kinds = 0;
    int kindAt[3] = {0, 0, 0}; // kind of dx = -1, 0, 1, or 0 for none
  };
  Row rows[9];
  int rowCount = 0;
  std::uint32_t ownRowKinds = 0; // kinds of the dx = -1 and 1 steps on the own row
  int ownKindAt[2] = {0, 0};

  StepRows(const VoxelGrid& grid, std::uint64_t stepKinds)
  {
    Row all[9];
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      if (!((stepKinds >> kind) & 1))
        continue;
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
      const std::uint32_t bit = 1u << (kind - ConnectionKinds::FirstNeighbour);
      if (o.dy == 0 && o.dz == 0)
      {
        ownRowKinds |= bit;
        ownKindAt[o.dx > 0] = kind;
        continue;
      }
      Row& r = all[(o.dy + 1) * 3 + (o.dz + 1)];
      r.step = grid.StepOf(0, o.dy, o.dz);
      r.kinds |= bit;
      r.kindAt[o.dx + 1] = kind;
    }
    for (const Row& r : all)
      if (r.kinds != 0)
        rows[rowCount++] = r;
  }
};

// Entries this far ahead in a bucket have the blocks of their rows fetched,
// and half as far the distances of their partners.
constexpr std::size_t BlocksAhead = 16;
constexpr std::size_t PartnersAhead = 8;

template <class Count>
__attribute__((always_inline)) inline bool
RelaxOnGrid(const VoxelGrid& grid, const RankedEntry& start, const RelaxationSteps& steps,
            std::uint32_t gridId, const std::list<Compartment*>& compartments)
{
  std::uint64_t stepKinds = 0;
  for (int i = 0; i < steps.kindCount; ++i)
    stepKinds |= std::uint64_t(1) << steps.kinds[i];
  const StepRows rows(grid, stepKinds);
  const int* weight = steps.weightOfKind;
  // Index and rank of a compartment by its position, or false when the grid
  // does not hold it there.
  auto locate = [&](const Compartment* c, RankedEntry& at) {
    const std::int64_t rank = GridRankOf(grid, c, -1);
    if (rank < 0)
      return false;
    at = {grid.IndexOf(c->start[1], c->start[2], c->start[3]), static_cast<std::uint32_t>(rank)};
    return true;
  };

  RankedDistances distances(grid, gridId);
  distances.ReadAhead(compartments);
  BucketRing<RankedEntry> ring(MaxWeight(steps));
  distances.Improve(start.rank, 0);
  ring.Push(0, start);
  bool complete = true;
  const std::int64_t lastRank = grid.Count() - 1;
  ring.Drain([&](long long d, const std::vector<RankedEntry>& bucket, std::size_t e) {
    if (!complete)
      return;
    // Entries of a bucket lie scattered over the volume: what later ones
    // read is fetched early, blocks first, then the partners' distances
    // (ranks found with the blocks fetched before).
    if (e + BlocksAhead < bucket.size())
    {
      const std::int64_t index = bucket[e + BlocksAhead].index;
      for (int r = 0; r < rows.rowCount; ++r)
        if (grid.HoldsIndex(index + rows.rows[r].step))
          __builtin_prefetch(grid.BlockOfIndex(index + rows.rows[r].step));
    }
    if (e + PartnersAhead < bucket.size())
    {
      const RankedEntry& ahead = bucket[e + PartnersAhead];
      distances.Prefetch(ahead.rank);
      for (int r = 0; r < rows.rowCount; ++r)
        if (grid.HoldsIndex(ahead.index + rows.rows[r].step))
          distances.Prefetch(
              std::min(lastRank, grid.AddedBefore<Count>(ahead.index + rows.rows[r].step)));
    }
    const RankedEntry& at = bucket[e];
    if (distances[at.rank] != d)
      return;
    auto offer = [&](long long candidate, const RankedEntry& n) {
      if (candidate < distances[n.rank])
      {
        distances.Improve(n.rank, static_cast<int>(candidate));
        ring.Push(candidate, n);
      }
    };
    std::uint32_t gridKinds = 0;
    if (distances.GridKinds(at.rank, gridKinds))
    {
      // Each record is the grid's neighbour one step of its kind away: on
      // the own row the ranks next to this one, on the others the ranks
      // counted on from the first voxel of the row that is a partner.
      if (gridKinds & rows.ownRowKinds)
        for (int side = 0; side < 2; ++side)
        {
          const int kind = rows.ownKindAt[side];
          if (kind == 0 || !((gridKinds >> (kind - ConnectionKinds::FirstNeighbour)) & 1))
            continue;
          const std::int64_t index = at.index + (side ? 1 : -1);
          if (!grid.Occupied(index))
          {
            complete = false;
            return;
          }
          offer(d + weight[kind], RankedEntry{index, at.rank + (side ? 1u : -1u)});
        }
      for (int r = 0; r < rows.rowCount; ++r)
      {
        const StepRows::Row& row = rows.rows[r];
        if (!(gridKinds & row.kinds))
          continue;
        // Partners from dx = first to last; the voxels between them (inside
        // the volume) counted as the ranks go on.
        bool partner[3];
        int first = 3, last = -1;
        for (int dx = 0; dx < 3; ++dx)
        {
          const int kind = row.kindAt[dx];
          partner[dx] = kind != 0 && ((gridKinds >> (kind - ConnectionKinds::FirstNeighbour)) & 1);
          if (partner[dx])
          {
            first = std::min(first, dx);
            last = dx;
          }
        }
        const std::int64_t firstIndex = at.index + row.step + first - 1;
        std::int64_t rank = grid.AddedBefore<Count>(firstIndex);
        for (int dx = first; dx <= last; ++dx)
        {
          const std::int64_t index = firstIndex + (dx - first);
          const bool occupied = grid.Occupied(index);
          if (partner[dx])
          {
            if (!occupied)
            {
              complete = false;
              return;
            }
            offer(d + weight[row.kindAt[dx]], RankedEntry{index, static_cast<std::uint32_t>(rank)});
          }
          rank += occupied;
        }
      }
      return;
    }
    const Compartment* c = grid.AtRank(at.rank);
    for (int i = 0; i < steps.kindCount; ++i)
    {
      const int kind = steps.kinds[i];
      const Compartment* n = c->GetConnection(static_cast<short>(kind));
      if (n == nullptr)
        continue;
      RankedEntry partner{};
      if (!locate(n, partner))
      {
        complete = false;
        return;
      }
      offer(d + weight[kind], partner);
    }
  });
  if (complete)
    distances.WriteBack();
  return complete;
}

__attribute__((target("popcnt"))) bool
RelaxOnGridCountingByInstruction(const VoxelGrid& grid, const RankedEntry& start,
                                 const RelaxationSteps& steps, std::uint32_t gridId,
                                 const std::list<Compartment*>& compartments)
{
  return RelaxOnGrid<InstructionBitCount>(grid, start, steps, gridId, compartments);
}
} // namespace

bool RelaxDistancesOnGrid(Compartment* body, const RelaxationSteps& steps, std::uint32_t gridId,
                          const std::list<Compartment*>& compartments, BitCounting counting)
{
  if (gridId == VoxelGrid::NoGrid)
    return false;
  const VoxelGrid& grid = *VoxelGrid::Grid(gridId);
  for (int i = 0; i < steps.kindCount; ++i)
    if (!ConnectionKinds::IsNeighbourKind(steps.kinds[i]))
      return false;
  const std::int64_t rank = GridRankOf(grid, body, -1);
  if (rank < 0)
    return false;
  const RankedEntry start{grid.IndexOf(body->start[1], body->start[2], body->start[3]),
                          static_cast<std::uint32_t>(rank)};
  if (counting == BitCounting::Fastest && HasBitCountInstruction())
    return RelaxOnGridCountingByInstruction(grid, start, steps, gridId, compartments);
  return RelaxOnGrid<PortableBitCount>(grid, start, steps, gridId, compartments);
}
