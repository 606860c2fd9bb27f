#ifndef RECONSTRUCTIONLIB_SKELETONTHINNING_H
#define RECONSTRUCTIONLIB_SKELETONTHINNING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reconstructionlib/compartment/BitCount.h"
#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/CompartmentRemoval.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/levels/PrefetchingWalk.h"
#include "reconstructionlib/skeleton/DeletabilityTable.h"
#include "reconstructionlib/skeleton/NeighbourhoodBits.h"

// The state of one thinning of a compartment list (see Thinning.cpp): a flat
// record per compartment indexed by list rank, the visited set and the
// candidates of the last marking. Its parts live in files by concern:
// ThinningSetup.cpp (ranking the list on its grid, the first patterns),
// ThinningPass.cpp (marking and passes, destroying compartments),
// ThinningFinish.cpp (deleting the destroyed ones, the last marking); whether
// the patterns name each other back is told by MutualPatternCheck.
class SkeletonThinning
{
public:
  SkeletonThinning(CompartmentList& l, BitCounting counting);

  // Boundary marking of neighbourhood n: exact for the visited compartments;
  // every other one has all its neighbours and so no boundary flag.
  void Mark(short n);
  template <class Count>
  void MarkCounting(short n);

  // One pass over the candidates of the last marking, in list order; only
  // those with at most maxNeighbours present neighbours are taken up.
  int Pass(int maxNeighbours);
  // The same, counting the grid's bits the given way. A candidate is
  // destroyed only when taken up, so those destroyed leave the candidates
  // at once and the others are passed over without reading their state.
  template <class Count>
  int PassCounting(int maxNeighbours);

  // Takes the destroyed compartments out of the main list, in one walk, and
  // gives every survivor the plain method's last marking.
  void Finish();

private:
  static constexpr int Protected = BODY | ENDPOINT | NOTCONNECTED;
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
  void JoinVisited();
  // The pattern of a compartment whose partner was destroyed is read anew.
  void Refresh(int r);
  // Rank of a partner, or -1 when it is not a compartment of this list.
  int RankOf(const Compartment* partner) const;
  void Touch(const Compartment* partner);
  template <class Count>
  void Destroy(int r);
  // While every compartment of the list reads its neighbours off the list's
  // grid, its pattern is its grid neighbours less those destroyed: a
  // destroyed compartment takes its bit out of its neighbours' patterns and
  // is only deleted at the end, with all others together (their records to
  // each other need no erasing then).
  template <class Count>
  void Doom(int r);
  // Touches the partners of c's neighbour records: a gridded store's are
  // found on the grid around c's position, and ranked without being read.
  void TouchNeighbours(const Compartment* c);

  // While the patterns are mutual, a destroyed compartment's pattern kept
  // the neighbours still there when it went. For the closing removal it
  // gets those that survive.
  void RestoreDestroyedPatterns();

  // Whether a record's partner was destroyed (for the closing removal).
  bool IsDoomed(const DoomedRecord& d) const;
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

  // Hands each compartment of the list whose list rank r passes `wanted(r)`,
  // with r, to `visit`, in list order. In reverse grid order the grid names
  // them, so neither those not wanted nor the list's links are read;
  // otherwise the list is walked, asking for the compartments a few places
  // on early: they lie far from each other in memory.
  static constexpr int Ahead = 6;
  static void Prefetch(const Compartment* c)
  {
    __builtin_prefetch(c);
    __builtin_prefetch(reinterpret_cast<const char*>(c) + sizeof(Compartment) - 1);
  }
  template <class Wanted, class Visit>
  void ForEachCompartment(Wanted wanted, Visit visit) const
  {
    if (deferred && listRankOfGridRank.empty())
    {
      const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
      for (std::size_t r = 0; r < count; ++r)
        if (wanted(r))
          visit(grid.AtRank(gridCount - 1 - static_cast<std::int64_t>(r)), r);
      return;
    }
    std::size_t r = 0;
    ForEachPrefetching<Ahead>(
        list.compartments,
        [&](Compartment* c) {
          if (wanted(r))
            visit(c, r);
          ++r;
        },
        [](const Compartment* c) { Prefetch(c); });
  }

  // Ranks the list's compartments on its voxel grid, so that a partner found
  // on the grid is ranked without reading it, and tells whether the loop may
  // work off the grid alone (see Doom). The same walk over the list hands
  // each compartment with its list rank to `read`.
  template <class Read>
  void RankByGridRank(Read read);

  // Position on the grid of the compartment of list rank r, while deferred.
  std::int64_t GridIndexOf(int r) const { return gridIndex.At(static_cast<std::size_t>(r)); }

  CompartmentList& list;
  NeighbourhoodBits bits;
  const std::size_t count; // compartments in the list
  std::vector<std::uint32_t> record; // pattern and flags, see PatternBits
  // Only while some compartment does not work off the grid alone.
  std::vector<Compartment*> inOrder;
  std::int64_t gridCount = 0;
  // Empty while the list stands in reverse grid order.
  std::vector<int> listRankOfGridRank;
  // Position of each on the grid, only while deferred (a destroyed one's
  // neighbours are found from it without reading the compartment): four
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
    void Release()
    {
      std::vector<std::uint32_t>().swap(narrow);
      std::vector<std::int64_t>().swap(wideIndex);
    }

  private:
    std::vector<std::uint32_t> narrow;
    std::vector<std::int64_t> wideIndex;
  };
  GridIndices gridIndex;
  // Compartments destroyed only at the end (see Doom).
  bool deferred = false;
  // Deferred, in reverse grid order, with patterns that name each other back
  // (see MutualPatternCheck): a destroyed compartment need only take its bit
  // out of the patterns that hold it (see Doom).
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

#endif
