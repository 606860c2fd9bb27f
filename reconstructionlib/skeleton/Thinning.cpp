#include <algorithm>
#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/CompartmentRemoval.h"
#include "reconstructionlib/levels/CompartmentList.h"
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
// The loop works on flat arrays indexed by list rank: each visited
// compartment's neighbour pattern, the boundary marks of the last marking and
// the answer of the templates, kept until a partner is destroyed. Nothing of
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

int PopCount(uint32_t bits)
{
  int n = 0;
  for (; bits != 0; bits &= bits - 1)
    ++n;
  return n;
}

class SkeletonThinning
{
public:
  explicit SkeletonThinning(CompartmentList& l)
      : list(l), inOrder(l.compartments.begin(), l.compartments.end()),
        visited(inOrder.size(), 0), destroyed(inOrder.size(), 0), stale(inOrder.size(), 0),
        guarded(inOrder.size(), 0), answer(inOrder.size(), -1), pattern(inOrder.size(), 0),
        table(Skeletonization::Table26())
  {
    const uint32_t all = bits.Of(26);
    for (std::size_t r = 0; r < inOrder.size(); ++r)
    {
      Compartment* c = inOrder[r];
      c->nrOfNeighbours = static_cast<int>(r);
      guarded[r] = (c->flags & Protected) != 0;
      pattern[r] = Skeletonization::CompartmentToPattern26(c);
      allGridded = allGridded && c->connections.GridOfRecords() == list.voxelGrid;
      if ((pattern[r] & all) != all)
        Visit(static_cast<int>(r));
    }
    RankByGridRank();
  }

  // Boundary marking of neighbourhood n: exact for the visited compartments;
  // every other one has all its neighbours and so no boundary flag.
  void Mark(short n)
  {
    if constexpr (!ImagePath)
      std::cout << "Mark boundary compartments with neigbourhoodType:" << n << std::endl;
    std::sort(toVisit.begin(), toVisit.end());
    const std::size_t known = ordered.size();
    ordered.insert(ordered.end(), toVisit.begin(), toVisit.end());
    toVisit.clear();
    std::inplace_merge(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(known),
                       ordered.end());
    const uint32_t tested = bits.Of(n);
    candidates.clear();
    std::size_t kept = 0;
    for (int r : ordered)
    {
      if (destroyed[r])
        continue;
      ordered[kept++] = r;
      Refresh(r);
      const int present = PopCount(pattern[r] & tested);
      if (present < n && !guarded[r])
        candidates.push_back({r, present});
    }
    ordered.resize(kept);
  }

  // One pass over the candidates of the last marking, in list order; only
  // those with at most maxNeighbours present neighbours are taken up.
  int Pass(int maxNeighbours)
  {
    int removed = 0;
    for (const Candidate& k : candidates)
    {
      // The count is the one of the last marking, as on the compartment.
      if (k.nrOfNeighbours > maxNeighbours || destroyed[k.rank])
        continue;
      const int r = k.rank;
      Refresh(r);
      if (answer[r] < 0)
        answer[r] = table.IsDeleteable(pattern[r]) ? 1 : 0;
      if (answer[r] == 0)
        continue;
      Destroy(r);
      ++removed;
    }
    return removed;
  }

  // Takes the destroyed compartments out of the main list, in one walk, and
  // gives every survivor the plain method's last marking.
  void Finish()
  {
    if (deferred)
    {
      // What the loop kept goes first, to make room.
      for (auto* v : {&visited, &stale, &guarded})
        std::vector<char>().swap(*v);
      std::vector<signed char>().swap(answer);
      std::vector<int>().swap(listRankOfGridRank);
      // They go in list order, which follows the memory; the order in
      // which they were destroyed is unobservable.
      std::vector<Compartment*> doomed;
      doomed.reserve(nrOfDoomed);
      for (std::size_t r = 0; r < inOrder.size(); ++r)
        if (destroyed[r])
        {
          doomed.push_back(inOrder[r]);
          list.RemoveFromShellList(inOrder[r]);
        }
      DestroyCompartmentsTogether(doomed, [this](const DoomedRecord& d) { return IsDoomed(d); });
    }
    auto it = list.compartments.begin();
    int removed = 0;
    for (std::size_t r = 0; r < inOrder.size(); ++r)
    {
      if (destroyed[r])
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
  void Visit(int r)
  {
    if (!visited[r])
    {
      visited[r] = 1;
      toVisit.push_back(r);
    }
  }

  // The pattern of a compartment whose partner was destroyed is read anew.
  void Refresh(int r)
  {
    if (stale[r])
    {
      pattern[r] = Skeletonization::CompartmentToPattern26(inOrder[r]);
      answer[r] = -1;
      stale[r] = 0;
    }
  }

  // Rank of a partner, or -1 when it is not a compartment of this list.
  int RankOf(const Compartment* partner) const
  {
    const int r = partner->nrOfNeighbours;
    return (r >= 0 && static_cast<std::size_t>(r) < inOrder.size() && inOrder[r] == partner &&
            !destroyed[r])
               ? r
               : -1;
  }

  void Touch(const Compartment* partner)
  {
    const int r = RankOf(partner);
    if (r >= 0)
    {
      Visit(r);
      stale[r] = 1;
    }
  }

  void Destroy(int r)
  {
    if (deferred)
    {
      Doom(r);
      return;
    }
    Compartment* c = inOrder[r];
    TouchNeighbours(c);
    // A mirrored reverse store's partners are the own partners just touched.
    if (!c->reverseConnections.PartnersAreOwnersPartners())
      for (int i = 0; i < c->reverseConnections.Count(); ++i)
        Touch(c->reverseConnections.PartnerAt(i));
    destroyed[r] = 1;
    list.RemoveFromShellList(c);
    delete c;
  }

  // While every compartment of the list reads its neighbours off the list's
  // grid, its pattern is its grid neighbours less those destroyed: a
  // destroyed compartment takes its bit out of its neighbours' patterns and
  // is only deleted at the end, with all others together (their records to
  // each other need no erasing then).
  void Doom(int r)
  {
    const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
    std::int64_t x = 0, y = 0, z = 0;
    grid.PositionOfIndex(gridIndex.At(r), x, y, z);
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
      const std::int64_t g = grid.RankAt(x + o.dx, y + o.dy, z + o.dz);
      if (g < 0)
        continue;
      const int n = listRankOfGridRank[static_cast<std::size_t>(g)];
      if (n < 0)
        continue;
      // Also a destroyed neighbour's pattern loses the bit: at the end it
      // tells which of its records name destroyed compartments.
      pattern[n] &= ~bitTowards[kind - ConnectionKinds::FirstNeighbour];
      if (destroyed[n])
        continue;
      answer[n] = -1;
      Visit(n);
    }
    destroyed[r] = 1;
    doomedAtGridRank[static_cast<std::size_t>(
        grid.RankAtIndex(gridIndex.At(r)))] = 1;
    ++nrOfDoomed;
  }

  // Whether a record's partner was destroyed. The records of a store that
  // reads its partners off the grid (or through such records) name the
  // neighbour one step of their kind away, without reading it: the owner's
  // pattern has lost the bit of that step when the neighbour went; failing
  // that bit, the neighbour is looked up on the grid. Any other partner is
  // looked up.
  bool IsDoomed(const DoomedRecord& d) const
  {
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
        return (pattern[static_cast<std::size_t>(owner)] &
                bitOf[step - ConnectionKinds::FirstNeighbour]) == 0;
      const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(step);
      const std::int64_t at = gridIndex.At(owner) + grid.StepOf(o.dx, o.dy, o.dz);
      return doomedAtGridRank[static_cast<std::size_t>(grid.RankAtIndex(at))] != 0;
    }
    const Compartment* partner = d.Partner();
    const int r = partner->nrOfNeighbours;
    return r >= 0 && static_cast<std::size_t>(r) < inOrder.size() && inOrder[r] == partner &&
           destroyed[r];
  }

  // The list rank of each compartment of the list's voxel grid (-1 for
  // those not in the list), so that a partner found on the grid is ranked
  // without reading it. A list in reverse grid order (as the finest level is
  // made) needs no position lookups.
  void RankByGridRank()
  {
    if (list.voxelGrid == VoxelGrid::NoGrid)
      return;
    const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
    listRankOfGridRank.assign(static_cast<std::size_t>(grid.Count()), -1);
    gridIndex.Reset(inOrder.size(), grid.HoldsIndex(UINT32_MAX));
    doomedAtGridRank.assign(static_cast<std::size_t>(grid.Count()), 0);
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      bitOf[kind - ConnectionKinds::FirstNeighbour] = BitOfKind(kind);
      bitTowards[kind - ConnectionKinds::FirstNeighbour] =
          BitOfKind(ConnectionKinds::OppositeKind(kind));
    }
    std::int64_t guess = grid.Count() - 1;
    for (std::size_t r = 0; r < inOrder.size(); ++r)
    {
      const Compartment* c = inOrder[r];
      const std::int64_t g = GridRankOf(grid, c, guess);
      if (g < 0)
      {
        allGridded = false;
        continue;
      }
      if (listRankOfGridRank[static_cast<std::size_t>(g)] >= 0)
        allGridded = false; // listed twice
      listRankOfGridRank[static_cast<std::size_t>(g)] = static_cast<int>(r);
      gridIndex.Set(r, grid.IndexOf(c->start[1], c->start[2], c->start[3]));
      guess = g - 1;
    }
    deferred = allGridded;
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
      const int r = listRankOfGridRank[static_cast<std::size_t>(g)];
      if (r >= 0 && !destroyed[r])
      {
        Visit(r);
        stale[r] = 1;
      }
    }
  }

  struct Candidate
  {
    int rank;
    int nrOfNeighbours;
  };

  CompartmentList& list;
  NeighbourhoodBits bits;
  std::vector<Compartment*> inOrder;
  std::vector<char> visited;
  std::vector<char> destroyed;
  std::vector<char> stale;   // a partner went since the pattern was read
  std::vector<char> guarded; // body, termination or unreached
  // Deletability of the pattern: -1 not asked yet, 0, 1.
  std::vector<signed char> answer;
  std::vector<uint32_t> pattern;
  std::vector<int> listRankOfGridRank;
  // Position of each on the grid: four bytes each while the volume allows.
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
  // Destroyed list compartments by grid rank, for the records' partners.
  std::vector<char> doomedAtGridRank;
  bool allGridded = true;
  // Compartments destroyed only at the end (see Doom).
  bool deferred = false;
  std::size_t nrOfDoomed = 0;
  // Pattern bit, in a neighbour's pattern, of the compartment that has that
  // neighbour one step of kind k away (index k - 9).
  uint32_t bitTowards[26] = {};
  uint32_t bitOf[26] = {}; // pattern bit of the neighbour of kind k (index k - 9)
  std::vector<int> toVisit;          // joined the visited set since the last marking
  std::vector<int> ordered;          // visited, in list order
  std::vector<Candidate> candidates; // of the last marking, in list order
  const DeletabilityTable& table;
};
} // namespace

int CompartmentList::extractSkeleton2()
{
  if constexpr (!ImagePath)
    std::cout << "Start to extract... " << std::endl;
  SkeletonThinning thinning(*this);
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
