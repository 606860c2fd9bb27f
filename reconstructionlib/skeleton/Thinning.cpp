#include <algorithm>
#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/BitCount.h"
#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/CompartmentRemoval.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/levels/DistanceRelaxation.h"
#include "reconstructionlib/levels/GridRank.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/skeleton/Skeletonization.h"

// Thinning of the compartment list to a skeleton.
//
// extractSkeleton2 gives the result of the plain method (full boundary
// marking of the whole list, then passes over the whole list in list order)
// while visiting only the compartments that can change: those with a missing
// neighbour. A compartment with all 26 neighbours is never a boundary
// compartment in any neighbourhood, so it cannot be removed until a neighbour
// goes; only then does it join the visited set. The passes take the visited
// compartments in list order, and a compartment is destroyed at once, so its
// partners see the new neighbourhood immediately, as in the plain method.
//
// The loop works on a flat array indexed by list rank, one word each: a
// compartment's neighbour pattern and its flags (visited, destroyed, the
// answer of the templates kept until a partner is destroyed), and on the
// list of the last marking's candidates with their counts. Nothing of
// that is written to the compartments while the loop runs; the last marking
// of the plain method (26-neighbourhood, every compartment) is written at the
// end. Meanwhile `nrOfNeighbours` of every compartment holds its list rank, so
// that a destroyed compartment finds its partners' ranks without a search.
//
// On a finest level whose compartments all read their neighbours off the
// level's voxel grid, a pattern is the grid neighbours less those destroyed,
// so the loop needs the compartments no more: a destroyed compartment only
// takes its bit out of its neighbours' patterns, and all destroyed ones are
// deleted together at the end (see CompartmentRemoval.h); the order in which
// compartments are deleted is not observable.

namespace
{
constexpr int Protected = BODY | ENDPOINT | NOTCONNECTED;

// Pattern bit (see NeigbourPattern) of the neighbour of each kind.
uint32_t BitOfKind(int kind)
{
  const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
  const int cell = (o.dx + 1) * 9 + (o.dy + 1) * 3 + (o.dz + 1);
  return NeigbourPattern::FromCells(1u << cell);
}

template <std::size_t N>
uint32_t BitsOfKinds(const int (&kinds)[N])
{
  uint32_t bits = 0;
  for (int kind : kinds)
    bits |= BitOfKind(kind);
  return bits;
}

// The neighbours AmIABoundaryComp(n) tests, as pattern bits.
struct NeighbourhoodBits
{
  uint32_t faces = BitsOfKinds(ConnectionKinds::FaceKinds);
  uint32_t edges = BitsOfKinds(ConnectionKinds::EdgeKinds);
  uint32_t corners = BitsOfKinds(ConnectionKinds::CornerKinds);
  uint32_t Of(short n) const
  {
    return n == 6 ? faces : (n == 18 ? faces | edges : faces | edges | corners);
  }
};

// Sorts list ranks (not negative) by their bits, eleven at a time from the
// lowest: a few walks over them however many they are.
void SortRanks(std::vector<int>& ranks)
{
  if (ranks.size() < 64)
  {
    std::sort(ranks.begin(), ranks.end());
    return;
  }
  constexpr int Digit = 11;
  const int highest = *std::max_element(ranks.begin(), ranks.end());
  std::vector<int> sorted(ranks.size());
  for (int shift = 0; (highest >> shift) != 0; shift += Digit)
  {
    std::size_t start[std::size_t(1) << Digit] = {};
    for (int r : ranks)
      ++start[(r >> shift) & ((1 << Digit) - 1)];
    std::size_t before = 0;
    for (std::size_t& s : start)
      before += std::exchange(s, before);
    for (int r : ranks)
      sorted[start[(r >> shift) & ((1 << Digit) - 1)]++] = r;
    ranks.swap(sorted);
  }
}

// First in, first out, in a ring that doubles when full.
template <class T>
class RingQueue
{
public:
  bool empty() const { return size == 0; }
  const T& front() const { return ring[head]; }
  void pop_front()
  {
    head = (head + 1) & (ring.size() - 1);
    --size;
  }
  void push_back(T value)
  {
    if (size == ring.size())
      Grow();
    ring[(head + size++) & (ring.size() - 1)] = value;
  }

private:
  void Grow()
  {
    std::vector<T> wider(ring.empty() ? 64 : ring.size() * 2);
    for (std::size_t i = 0; i < size; ++i)
      wider[i] = ring[(head + i) & (ring.size() - 1)];
    ring.swap(wider);
    head = 0;
  }
  std::vector<T> ring; // size a power of two
  std::size_t head = 0;
  std::size_t size = 0;
};

class SkeletonThinning
{
public:
  SkeletonThinning(CompartmentList& l, BitCounting counting)
      : list(l), count(l.compartments.size()), record(count, 0),
        table(Skeletonization::Table26()),
        byInstruction(counting == BitCounting::Fastest && HasBitCountInstruction())
  {
    const uint32_t all = bits.Of(26);
    std::size_t exposed = 0;
    RankByGridRank([&](Compartment* c, std::size_t r) {
      c->nrOfNeighbours = static_cast<int>(r);
      const std::uint32_t pattern = Skeletonization::CompartmentToPattern26(c);
      record[r] = pattern | ((c->flags & Protected) != 0 ? Guarded : 0u);
      exposed += (pattern & all) != all;
    });
    if (!deferred)
      inOrder.assign(list.compartments.begin(), list.compartments.end());
    mutual = deferred && listRankOfGridRank.empty() && PatternsAreMutual();
    toVisit.reserve(exposed);
    for (std::size_t r = 0; r < count; ++r)
      if ((PatternOf(static_cast<int>(r)) & all) != all)
        Visit(static_cast<int>(r));
  }

  // Boundary marking of neighbourhood n: exact for the visited compartments;
  // every other one has all its neighbours and so no boundary flag.
  void Mark(short n);
  template <class Count>
  __attribute__((always_inline)) void MarkCounting(short n)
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

  // One pass over the candidates of the last marking, in list order; only
  // those with at most maxNeighbours present neighbours are taken up.
  int Pass(int maxNeighbours);
  // The same, counting the grid's bits the given way. A candidate is
  // destroyed only when taken up, so those destroyed leave the candidates
  // at once and the others are passed over without reading their state.
  template <class Count>
  __attribute__((always_inline)) int PassCounting(int maxNeighbours)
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

  // Takes the destroyed compartments out of the main list, in one walk, and
  // gives every survivor the plain method's last marking.
  void Finish()
  {
    std::vector<int>().swap(ordered);
    std::vector<int>().swap(toVisit);
    std::vector<Candidate>().swap(candidates);
    if (mutual)
      RestoreDestroyedPatterns();
    if (deferred)
    {
      // They go in list order, which follows the memory; the order in
      // which they were destroyed is unobservable. The first walk also
      // takes them out of the shell lists.
      bool first = true;
      auto forEachDoomed = [this, &first](auto&& visit) {
        std::size_t r = 0;
        for (Compartment* c : list.compartments)
          if (Is(static_cast<int>(r++), Destroyed))
          {
            if (first)
              list.RemoveFromShellList(c);
            visit(c);
          }
        first = false;
      };
      // A compartment whose pattern kept no neighbour names destroyed ones
      // only: its own records are its grid neighbours, and a mirrored
      // reverse store's partners are among them.
      DestroyCompartmentsTogetherWith(
          forEachDoomed, [this](const DoomedRecord& d) { return IsDoomed(d); },
          [this](const Compartment* c) {
            return PatternOf(c->nrOfNeighbours) != 0 ||
                   !c->reverseConnections.PartnersAreOwnersPartners();
          });
    }
    auto it = list.compartments.begin();
    int removed = 0;
    for (std::size_t r = 0; r < count; ++r)
    {
      if (Is(static_cast<int>(r), Destroyed))
      {
        it = list.compartments.erase(it);
        ++removed;
      }
      else
      {
        (*it)->AmIABoundaryComp(26);
        ++it;
      }
    }
    list.nrOfCompartments -= removed;
  }

private:
  // Per compartment, one word: its neighbour pattern in the low 26 bits and
  // what the loop knows of it in the six above, so that a destroyed
  // compartment's update of a neighbour touches one place.
  static constexpr std::uint32_t PatternBits = NeigbourPattern::NrOfPatterns - 1;
  static constexpr std::uint32_t Visited = 1u << 26;
  static constexpr std::uint32_t Destroyed = 1u << 27;
  static constexpr std::uint32_t Stale = 1u << 28;      // a partner went since the pattern was read
  static constexpr std::uint32_t Guarded = 1u << 29;    // body, termination or unreached
  static constexpr std::uint32_t Answered = 1u << 30;   // the templates were asked about the pattern
  static constexpr std::uint32_t Deleteable = 1u << 31; // their answer, while Answered
  std::uint32_t PatternOf(int r) const { return record[static_cast<std::size_t>(r)] & PatternBits; }
  void SetPattern(int r, std::uint32_t pattern)
  {
    std::uint32_t& word = record[static_cast<std::size_t>(r)];
    word = (word & ~PatternBits) | pattern;
  }
  // A compartment the last marking found a boundary one, not guarded, with
  // its count of present neighbours then.
  struct Candidate
  {
    int rank;
    std::uint8_t marked;
  };
  bool Is(int r, std::uint32_t flag) const
  {
    return (record[static_cast<std::size_t>(r)] & flag) != 0;
  }
  void Forget(int r) { record[static_cast<std::size_t>(r)] &= ~(Answered | Deleteable); }

  void Visit(int r)
  {
    if (!Is(r, Visited))
    {
      record[static_cast<std::size_t>(r)] |= Visited;
      toVisit.push_back(r);
    }
  }

  // Merges those visited since the last marking into the visited ones, in
  // list order, with no more room than both take; toVisit is released (at
  // the start it holds every exposed compartment).
  void JoinVisited()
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

  // The pattern of a compartment whose partner was destroyed is read anew.
  void Refresh(int r)
  {
    if (Is(r, Stale))
    {
      SetPattern(r, Skeletonization::CompartmentToPattern26(inOrder[r]));
      Forget(r);
      record[static_cast<std::size_t>(r)] &= ~Stale;
    }
  }

  // Rank of a partner, or -1 when it is not a compartment of this list.
  int RankOf(const Compartment* partner) const
  {
    const int r = partner->nrOfNeighbours;
    return (r >= 0 && static_cast<std::size_t>(r) < count && inOrder[r] == partner &&
            !Is(r, Destroyed))
               ? r
               : -1;
  }

  void Touch(const Compartment* partner)
  {
    const int r = RankOf(partner);
    if (r >= 0)
    {
      Visit(r);
      record[static_cast<std::size_t>(r)] |= Stale;
    }
  }

  template <class Count>
  __attribute__((always_inline)) void Destroy(int r)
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

  // While every compartment of the list reads its neighbours off the list's
  // grid, its pattern is its grid neighbours less those destroyed: a
  // destroyed compartment takes its bit out of its neighbours' patterns and
  // is only deleted at the end, with all others together (their records to
  // each other need no erasing then).
  template <class Count>
  __attribute__((always_inline)) void Doom(int r)
  {
    const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
    if (mutual)
    {
      // The pattern holds exactly the neighbours still there; those gone
      // need not hear of it (see RestoreDestroyedPatterns). All are ranked
      // before the first is updated: the neighbours in other planes lie far
      // apart in the arrays, and their loads then overlap.
      const std::int64_t at = GridIndexOf(grid, r);
      int neighbour[26];
      std::uint32_t towards[26];
      int found = 0;
      for (std::uint32_t present = PatternOf(r); present != 0;
           present &= present - 1)
      {
        const int b = __builtin_ctz(present);
        const int n = ListRankOfGridRank(grid.template RankAtIndex<Count>(at + stepOfBit[b]));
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
    grid.PositionOfIndex(GridIndexOf(grid, r), x, y, z);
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

  // Whether every neighbour a pattern names is a compartment of the list
  // that names this one back. Then a destroyed compartment need only take
  // its bit out of the patterns that hold it (see Doom). In reverse grid
  // order each pair of neighbours along one of the 13 axes is seen twice,
  // first from its lower end (in grid order), then from its upper end: the
  // lower ends met from above must come in the order they were met from
  // below, none missing on either side.
  bool PatternsAreMutual()
  {
    // The lower ends waiting take four bytes each while the volume allows.
    return VoxelGrid::Grid(list.voxelGrid)->HoldsIndex(UINT32_MAX)
               ? PatternsAreMutualAs<std::int64_t>()
               : PatternsAreMutualAs<std::uint32_t>();
  }
  template <class Index>
  bool PatternsAreMutualAs()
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

  // Index of the compartment of grid rank `rank`, the next one after that at
  // index `after` (-1 for none): a few voxels on, or else searched by rank.
  static std::int64_t IndexAfter(const VoxelGrid& grid, std::int64_t after, std::int64_t rank,
                                 std::int64_t& block)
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
  void RestoreDestroyedPatterns()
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

  // Whether a record's partner was destroyed. The records of a store that
  // reads its partners off the grid (or through such records) name the
  // neighbour one step of their kind away, without reading it: the owner's
  // pattern has lost the bit of that step when the neighbour went; failing
  // that bit, the neighbour is looked up on the grid. Any other partner is
  // looked up.
  bool IsDoomed(const DoomedRecord& d) const
  {
    const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
    const int owner = d.owner->nrOfNeighbours;
    const std::uint64_t gridKinds = d.owner->connections.GridOfRecords() == list.voxelGrid
                                        ? d.owner->connections.GridKinds()
                                        : 0;
    const bool geometric =
        gridKinds != 0 && (d.own || d.owner->reverseConnections.PartnersAreOwnersPartners());
    if (geometric && ConnectionKinds::IsNeighbourKind(d.kind))
    {
      // The step from the owner to the partner.
      const int step = d.own ? d.kind : ConnectionKinds::OppositeKind(d.kind);
      if ((gridKinds >> step) & 1)
        return (PatternOf(owner) &
                bitOf[step - ConnectionKinds::FirstNeighbour]) == 0;
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(step);
      const std::int64_t at = grid.IndexOf(d.owner->start[1], d.owner->start[2], d.owner->start[3]) +
                              grid.StepOf(o.dx, o.dy, o.dz);
      return IsDestroyedAtGridRank(grid.RankAtIndex(at));
    }
    // A compartment of the list stands on the grid at its position.
    const Compartment* partner = d.Partner();
    return IsDestroyedAtGridRank(GridRankOf(grid, partner, -1));
  }

  bool IsDestroyedAtGridRank(std::int64_t g) const
  {
    const int r = g < 0 ? -1 : ListRankOfGridRank(g);
    return r >= 0 && Is(r, Destroyed);
  }

  // The list rank of the compartment of the list's voxel grid of rank g, or
  // -1 when it is not in the list. A list in reverse grid order (as the
  // finest level is made) needs no table: rank r stands at grid rank
  // Count() - 1 - r.
  int ListRankOfGridRank(std::int64_t g) const
  {
    if (!listRankOfGridRank.empty())
      return listRankOfGridRank[static_cast<std::size_t>(g)];
    const std::int64_t r = gridCount - 1 - g;
    return r < static_cast<std::int64_t>(count) ? static_cast<int>(r) : -1;
  }

  // Ranks the list's compartments on its voxel grid, so that a partner found
  // on the grid is ranked without reading it, and tells whether the loop may
  // work off the grid alone (see Doom). The same walk over the list hands
  // each compartment with its list rank to `read`.
  template <class Read>
  void RankByGridRank(Read read)
  {
    if (list.voxelGrid == VoxelGrid::NoGrid)
    {
      std::size_t r = 0;
      for (Compartment* c : list.compartments)
        read(c, r++);
      return;
    }
    const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
    gridCount = grid.Count();
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      bitOf[kind - ConnectionKinds::FirstNeighbour] = BitOfKind(kind);
      bitTowards[kind - ConnectionKinds::FirstNeighbour] =
          BitOfKind(ConnectionKinds::OppositeKind(kind));
    }
    bool allGridded = true;
    std::int64_t guess = gridCount - 1;
    std::size_t r = 0;
    for (Compartment* c : list.compartments)
    {
      allGridded = allGridded && c->connections.GridOfRecords() == list.voxelGrid;
      const std::int64_t g = GridRankOf(grid, c, guess);
      if (g != gridCount - 1 - static_cast<std::int64_t>(r) && listRankOfGridRank.empty())
      {
        // Out of reverse grid order: from here on a table holds the ranks.
        listRankOfGridRank.assign(static_cast<std::size_t>(gridCount), -1);
        for (std::size_t before = 0; before < r; ++before)
          listRankOfGridRank[static_cast<std::size_t>(gridCount) - 1 - before] =
              static_cast<int>(before);
      }
      if (g >= 0)
      {
        if (!listRankOfGridRank.empty())
        {
          int& rank = listRankOfGridRank[static_cast<std::size_t>(g)];
          if (rank >= 0)
            allGridded = false; // listed twice
          rank = static_cast<int>(r);
        }
        guess = g - 1;
      }
      else
        allGridded = false;
      read(c, r++);
    }
    deferred = allGridded;
    if (deferred && !listRankOfGridRank.empty())
    {
      gridIndex.Reset(count, grid.HoldsIndex(UINT32_MAX));
      r = 0;
      for (const Compartment* c : list.compartments)
        gridIndex.Set(r++, grid.IndexOf(c->start[1], c->start[2], c->start[3]));
    }
  }

  // Position on the grid of the compartment of list rank r, while deferred:
  // in reverse grid order it is found from its grid rank on the grid's
  // bits, without reading the compartment (a pass asks in grid order, so
  // each search starts near the last).
  std::int64_t GridIndexOf(const VoxelGrid& grid, int r) const
  {
    if (!listRankOfGridRank.empty())
      return gridIndex.At(static_cast<std::size_t>(r));
    return grid.IndexOfRank(gridCount - 1 - r, lastBlock);
  }

  // Touches the partners of c's neighbour records: a gridded store's are
  // found on the grid around c's position, and ranked without being read.
  void TouchNeighbours(const Compartment* c)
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

  CompartmentList& list;
  NeighbourhoodBits bits;
  const std::size_t count; // compartments in the list
  std::vector<std::uint32_t> record; // pattern and flags, see PatternBits
  // Only while some compartment does not work off the grid alone.
  std::vector<Compartment*> inOrder;
  std::int64_t gridCount = 0;
  // Empty while the list stands in reverse grid order.
  std::vector<int> listRankOfGridRank;
  // Position of each on the grid, only while deferred with a table: four
  // bytes each while the volume allows.
  class GridIndices
  {
  public:
    void Reset(std::size_t n, bool wide)
    {
      narrow.assign(wide ? 0 : n, 0);
      wideIndex.assign(wide ? n : 0, -1);
    }
    void Set(std::size_t r, std::int64_t index)
    {
      if (wideIndex.empty())
        narrow[r] = static_cast<std::uint32_t>(index);
      else
        wideIndex[r] = index;
    }
    std::int64_t At(std::size_t r) const { return wideIndex.empty() ? narrow[r] : wideIndex[r]; }

  private:
    std::vector<std::uint32_t> narrow;
    std::vector<std::int64_t> wideIndex;
  };
  GridIndices gridIndex;
  mutable std::int64_t lastBlock = -1; // grid block of the last GridIndexOf
  // Compartments destroyed only at the end (see Doom).
  bool deferred = false;
  // Deferred, in reverse grid order, with mutual patterns (see PatternsAreMutual).
  bool mutual = false;
  std::int64_t stepOfBit[26] = {};     // grid index step to the neighbour of pattern bit b
  uint32_t towardsOfBit[26] = {};      // that neighbour's pattern bit of this compartment
  // Pattern bit, in a neighbour's pattern, of the compartment that has that
  // neighbour one step of kind k away (index k - 9).
  uint32_t bitTowards[26] = {};
  uint32_t bitOf[26] = {}; // pattern bit of the neighbour of kind k (index k - 9)
  std::vector<int> toVisit; // joined the visited set since the last marking
  std::vector<int> ordered; // visited, in list order
  std::vector<Candidate> candidates; // of the last marking, in list order
  const DeletabilityTable& table;
  const bool byInstruction; // the grid's bits are counted by the processor's instruction
};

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
} // namespace

int CompartmentList::extractSkeleton2(BitCounting counting)
{
  if constexpr (!ImagePath)
    std::cout << "Start to extract... " << std::endl;
  SkeletonThinning thinning(*this, counting);
  if constexpr (!ImagePath)
    std::cout << "Skeletonization starts from 26 Neigbourhood list" << std::endl;

  for (;;)
  {
    thinning.Mark(6);
    int removed = 0;
    for (int i = 1; i <= 6; ++i)
      removed += thinning.Pass(i);
    if constexpr (!ImagePath)
      std::cout << "Deleted in 6 Neigbourhood with less then 2 neigours:" << removed << " comps."
                << std::endl;
    if (removed > 0)
      continue;

    thinning.Mark(18);
    removed = thinning.Pass(26);
    if constexpr (!ImagePath)
      std::cout << "Deleted in 18 Neigbourhood:" << removed << " comps." << std::endl;
    if (removed > 0)
      continue;

    thinning.Mark(26);
    removed = thinning.Pass(26);
    if constexpr (!ImagePath)
      std::cout << "Deleted in 26 Neigbourhood:" << removed << " comps." << std::endl;
    if (removed == 0)
      break;
  }
  thinning.Finish();
  callback(100);
  return 0;
}
