#include "reconstructionlib/levels/DistanceRelaxation.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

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
constexpr std::size_t PrefetchDistance = 8;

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
  // Inlined into its caller, so that a caller compiled for the bit-count
  // instruction compiles the take-up for it too.
  template <class Take>
  __attribute__((always_inline)) void Drain(Take take)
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
  BucketRing<Compartment*> ring(steps.MaxWeight());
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
// met (or all at once before), and the distances of the compartments read
// written back at the end (unchanged where none was taken up). Distances and
// states lie in separate arrays: partners' distances are read far more often
// than states. Held is int, or a 16-bit unsigned type where every distance
// read fits in it: its largest value stands for Unreached.
template <class Held>
class RankedDistances
{
public:
  static constexpr Held UnreachedHeld = std::numeric_limits<Held>::max();
  static_assert(Compartment::Unreached == std::numeric_limits<int>::max(),
                "int holds Unreached as itself");
  RankedDistances(const VoxelGrid& grid, std::uint32_t gridId)
      : grid(grid), gridId(gridId), distance(static_cast<std::size_t>(grid.Count()) + 1, 0),
        state(static_cast<std::size_t>(grid.Count()), 0)
  {
  }
  // The distance of a rank, read from its compartment when first met.
  Held& operator[](std::int64_t rank)
  {
    const std::size_t r = static_cast<std::size_t>(rank);
    if (!(state[r] & Read))
      ReadFrom(r, grid.AtRank(rank));
    return distance[r];
  }
  // Fetches a rank's distance and state early.
  void Prefetch(std::int64_t rank) const
  {
    __builtin_prefetch(distance.data() + rank);
    __builtin_prefetch(state.data() + rank);
  }
  // The same for a rank read before.
  Held& Known(std::int64_t rank) { return distance[static_cast<std::size_t>(rank)]; }
  // The distances by rank, one more after the last (so that three can be
  // read as four).
  const Held* Distances() const { return distance.data(); }
  // How a rank's records are held: by the grid with all 26 neighbours, by
  // the grid with the neighbour kinds given (bit k - 9 for kind k), or
  // otherwise.
  enum class Records
  {
    AllNeighbours,
    Gridded,
    Other
  };
  Records RecordsOf(std::int64_t rank, std::uint32_t& gridKinds) const
  {
    const std::uint32_t s = state[static_cast<std::size_t>(rank)];
    if (!(s & Gridded))
      return Records::Other;
    gridKinds = s & AllNeighbourKinds;
    return gridKinds == AllNeighbourKinds ? Records::AllNeighbours : Records::Gridded;
  }
  // Reads the compartments of a list up front, in one walk: a list in
  // reverse grid order (as the finest level is made) needs no position
  // lookups. Returns whether every rank was read; sets fits to whether every
  // distance read lies in Held's range (when not, those held are cut).
  bool ReadAhead(const std::list<Compartment*>& compartments, bool& fits)
  {
    int lowest = 0, highest = 0;
    std::int64_t guess = grid.Count() - 1;
    std::int64_t read = 0;
    for (const Compartment* c : compartments)
    {
      const std::int64_t rank = GridRankOf(grid, c, guess);
      if (rank < 0)
        continue;
      const std::size_t r = static_cast<std::size_t>(rank);
      read += !(state[r] & Read);
      if (c->distance != Compartment::Unreached)
      {
        lowest = std::min(lowest, c->distance);
        highest = std::max(highest, c->distance);
      }
      ReadFrom(r, c);
      guess = rank - 1;
    }
    fits = lowest >= static_cast<int>(std::numeric_limits<Held>::min()) &&
           highest < static_cast<int>(UnreachedHeld);
    return read == grid.Count();
  }
  // Every compartment read gets the distance held for it: those never taken
  // up hold the one read.
  void WriteBack() const
  {
    for (std::size_t r = 0; r < state.size(); ++r)
      if (state[r] & Read)
        grid.AtRank(static_cast<std::int64_t>(r))->distance =
            distance[r] == UnreachedHeld ? Compartment::Unreached : static_cast<int>(distance[r]);
  }

private:
  static constexpr std::uint32_t Read = 1u << 26;
  static constexpr std::uint32_t Gridded = 1u << 27;

  void ReadFrom(std::size_t r, const Compartment* c)
  {
    distance[r] = c->distance == Compartment::Unreached ? UnreachedHeld : static_cast<Held>(c->distance);
    std::uint32_t s = Read;
    if (c->connections.GridOfRecords() == gridId)
      s |= Gridded |
           (static_cast<std::uint32_t>(c->connections.GridKinds() >> ConnectionKinds::FirstNeighbour) &
            AllNeighbourKinds);
    state[r] = s;
  }

  const VoxelGrid& grid;
  const std::uint32_t gridId;
  std::vector<Held> distance;
  std::vector<std::uint32_t> state;
};

struct RankedEntry
{
  std::int64_t index; // position in the grid's volume
  std::uint32_t rank;
};

// The same as queued: 8 bytes where every index of the volume fits in 32
// bits.
template <class Index>
struct QueuedEntry
{
  Index index;
  std::uint32_t rank;
};

// Takes up the queued entries until none is left or a partner lies off the
// grid (then false). With AllRead every rank's distance was read before, and
// no step checks for a first touch.
template <class Count, bool AllRead, class Index, class Held>
__attribute__((always_inline)) inline bool
DrainOnGrid(const VoxelGrid& grid, const StepRows& rows, const RelaxationSteps& steps,
            RankedDistances<Held>& distances, BucketRing<QueuedEntry<Index>>& ring, bool& tooFar)
{
  using Distances = RankedDistances<Held>;
  using Entry = QueuedEntry<Index>;
  const int* weight = steps.weightOfKind;
  // Index and rank of a compartment by its position, or false when the grid
  // does not hold it there.
  auto locate = [&](const Compartment* c, Entry& at) {
    const std::int64_t rank = GridRankOf(grid, c, -1);
    if (rank < 0)
      return false;
    at = {static_cast<Index>(grid.IndexOf(c->start[1], c->start[2], c->start[3])),
          static_cast<std::uint32_t>(rank)};
    return true;
  };
  auto distanceOf = [&](std::int64_t rank) -> Held& {
    if constexpr (AllRead)
      return distances.Known(rank);
    else
      return distances[rank];
  };
  // Each row's weights from dx = -1 to 1 and a fourth 0, for comparing rows
  // at once.
  alignas(16) int weightsOfRow[9][4] = {};
  for (int r = 0; r < rows.rowCount; ++r)
    for (int dx = 0; dx < 3; ++dx)
      weightsOfRow[r][dx] = rows.weightAt[r][dx];
  const int maxWeight = steps.MaxWeight();
  bool complete = true;
  // A narrow Held stops before a step could reach a distance it cannot hold.
  const long long farthest = sizeof(Held) < sizeof(int)
                                 ? static_cast<long long>(Distances::UnreachedHeld) - 1 - maxWeight
                                 : LLONG_MAX;
  ring.Drain([&](long long d, const std::vector<Entry>& bucket, std::size_t e)
                 __attribute__((always_inline)) {
    if (!complete)
      return;
    if (d > farthest)
    {
      tooFar = true;
      complete = false;
      return;
    }
    // The entries' ranks are scattered: fetch a later one's early.
    if (e + PrefetchDistance < bucket.size())
      distances.Prefetch(bucket[e + PrefetchDistance].rank);
    const Entry& at = bucket[e];
    const std::int64_t atIndex = static_cast<std::int64_t>(at.index);
    if (distanceOf(at.rank) != d)
      return;
    auto offer = [&](long long candidate, const Entry& n) {
      Held& held = distanceOf(n.rank);
      if (candidate < held)
      {
        held = static_cast<Held>(candidate);
        ring.Push(candidate, n);
      }
    };
    std::uint32_t gridKinds = 0;
    const typename Distances::Records records = distances.RecordsOf(at.rank, gridKinds);
    const bool gridded = records != Distances::Records::Other;
    // With every distance read before, a row's three voxels, when all are
    // compartments, are compared at once (as four, the fourth's outcome
    // dropped) and only the improved partners offered, in the same order.
#if defined(__SSE2__)
    const bool fourAtOnce = AllRead && d <= INT_MAX - maxWeight;
    const __m128i held = _mm_set1_epi32(static_cast<int>(d));
    // The voxels of row r from rank on (bit dx) whose distances improve.
    auto improvedOfRow = [&](int r, std::uint32_t rank) {
      __m128i v;
      if constexpr (sizeof(Held) == 2)
        v = _mm_unpacklo_epi16(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(distances.Distances() + rank)),
            _mm_setzero_si128());
      else
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(distances.Distances() + rank));
      const __m128i reach =
          _mm_add_epi32(held, _mm_load_si128(reinterpret_cast<const __m128i*>(weightsOfRow[r])));
      return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, reach)))) & 7u;
    };
#endif
    if (records == Distances::Records::AllNeighbours && rows.allNeighbours)
    {
      // All 26 neighbours recorded (inside the shape): the own row's two,
      // and three consecutive ranks on each other row.
      for (int side = 0; side < 2; ++side)
      {
        const std::int64_t index = atIndex + (side ? 1 : -1);
        if (!grid.Occupied(index))
        {
          complete = false;
          return;
        }
        offer(d + rows.ownWeight[side], Entry{static_cast<Index>(index), at.rank + (side ? 1u : -1u)});
      }
      for (int r = 0; r < 8; ++r)
      {
        const std::int64_t firstIndex = atIndex + rows.rows[r].step - 1;
        if (grid.OccupancyOfThree(firstIndex) != 7)
        {
          complete = false;
          return;
        }
        const std::uint32_t rank = static_cast<std::uint32_t>(grid.AddedBefore<Count>(firstIndex));
        unsigned improved = 7;
#if defined(__SSE2__)
        if (fourAtOnce)
          improved = improvedOfRow(r, rank);
#endif
        if (__builtin_expect(improved != 0, 0))
          for (int dx = 0; dx < 3; ++dx)
            if (improved >> dx & 1)
              offer(d + rows.weightAt[r][dx], Entry{static_cast<Index>(firstIndex + dx), rank + dx});
      }
      return;
    }
    if (gridded)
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
          const std::int64_t index = atIndex + (side ? 1 : -1);
          if (!grid.Occupied(index))
          {
            complete = false;
            return;
          }
          offer(d + weight[kind], Entry{static_cast<Index>(index), at.rank + (side ? 1u : -1u)});
        }
      for (int r = 0; r < rows.rowCount; ++r)
      {
        const StepRows::Row& row = rows.rows[r];
        if (!(gridKinds & row.kinds))
          continue;
#if defined(__SSE2__)
        const std::int64_t windowIndex = atIndex + row.step - 1;
        if (fourAtOnce && grid.HoldsIndex(windowIndex) && grid.HoldsIndex(windowIndex + 2) &&
            grid.OccupancyOfThree(windowIndex) == 7)
        {
          const std::uint32_t rank = static_cast<std::uint32_t>(grid.AddedBefore<Count>(windowIndex));
          const unsigned improved = improvedOfRow(r, rank);
          for (int dx = 0; dx < 3; ++dx)
            if ((improved >> dx & 1) && row.kindAt[dx] != 0 &&
                ((gridKinds >> (row.kindAt[dx] - ConnectionKinds::FirstNeighbour)) & 1))
              offer(d + weight[row.kindAt[dx]], Entry{static_cast<Index>(windowIndex + dx), rank + dx});
          continue;
        }
#endif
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
        const std::int64_t firstIndex = atIndex + row.step + first - 1;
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
            offer(d + weight[row.kindAt[dx]], Entry{static_cast<Index>(index), static_cast<std::uint32_t>(rank)});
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
      Entry partner{};
      if (!locate(n, partner))
      {
        complete = false;
        return;
      }
      offer(d + weight[kind], partner);
    }
  });
  return complete;
}

template <class Count, class Index, class Held>
__attribute__((always_inline)) inline bool
DrainFrom(const VoxelGrid& grid, const StepRows& rows, const RelaxationSteps& steps,
          RankedDistances<Held>& distances, const RankedEntry& start, bool allRead, bool& tooFar)
{
  BucketRing<QueuedEntry<Index>> ring(steps.MaxWeight());
  ring.Push(0, {static_cast<Index>(start.index), start.rank});
  if constexpr (sizeof(Held) < sizeof(int))
    return DrainOnGrid<Count, true, Index>(grid, rows, steps, distances, ring, tooFar);
  else
    return allRead ? DrainOnGrid<Count, true, Index>(grid, rows, steps, distances, ring, tooFar)
                   : DrainOnGrid<Count, false, Index>(grid, rows, steps, distances, ring, tooFar);
}

// Relaxes with the distances held as Held. A Held narrower than int is used
// only when every rank was read before the start, every distance read fits
// and no distance taken up comes near its largest: otherwise done is false
// and nothing changed (try again with int). Returns false, having changed
// nothing, when a partner lies off the grid.
template <class Count, class Held>
__attribute__((always_inline)) inline bool
RelaxHolding(const VoxelGrid& grid, const StepRows& rows, const RankedEntry& start,
             const RelaxationSteps& steps, std::uint32_t gridId,
             const std::list<Compartment*>& compartments, bool wide, bool& done)
{
  RankedDistances<Held> distances(grid, gridId);
  bool fits = true;
  const bool allRead = distances.ReadAhead(compartments, fits);
  done = sizeof(Held) >= sizeof(int) || (allRead && fits);
  if (!done)
    return false;
  distances[start.rank] = 0;
  // Indices of a volume of up to 2^32 - 1 voxels fit in 32 bits.
  bool tooFar = false;
  const bool complete =
      wide || grid.HoldsIndex(std::int64_t(UINT32_MAX))
          ? DrainFrom<Count, std::int64_t>(grid, rows, steps, distances, start, allRead, tooFar)
          : DrainFrom<Count, std::uint32_t>(grid, rows, steps, distances, start, allRead, tooFar);
  done = !tooFar;
  if (complete)
    distances.WriteBack();
  return complete;
}

template <class Count>
__attribute__((always_inline)) inline bool
RelaxOnGrid(const VoxelGrid& grid, const RankedEntry& start, const RelaxationSteps& steps,
            std::uint32_t gridId, const std::list<Compartment*>& compartments, bool wide,
            bool narrow)
{
  const StepRows rows(grid, steps);
  bool done = false;
  if (narrow)
  {
    const bool complete =
        RelaxHolding<Count, std::uint16_t>(grid, rows, start, steps, gridId, compartments, wide, done);
    if (done)
      return complete;
  }
  return RelaxHolding<Count, int>(grid, rows, start, steps, gridId, compartments, wide, done);
}

__attribute__((target("popcnt"))) bool
RelaxOnGridCountingByInstruction(const VoxelGrid& grid, const RankedEntry& start,
                                 const RelaxationSteps& steps, std::uint32_t gridId,
                                 const std::list<Compartment*>& compartments, bool wide, bool narrow)
{
  return RelaxOnGrid<InstructionBitCount>(grid, start, steps, gridId, compartments, wide, narrow);
}
} // namespace

bool RelaxDistancesOnGrid(Compartment* body, const RelaxationSteps& steps, std::uint32_t gridId,
                          const std::list<Compartment*>& compartments, BitCounting counting,
                          QueuedPositions positions, HeldDistances held)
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
  const bool wide = positions == QueuedPositions::Wide;
  const bool narrow = held == HeldDistances::Narrowest;
  if (counting == BitCounting::Fastest && HasBitCountInstruction())
    return RelaxOnGridCountingByInstruction(grid, start, steps, gridId, compartments, wide, narrow);
  return RelaxOnGrid<PortableBitCount>(grid, start, steps, gridId, compartments, wide, narrow);
}
