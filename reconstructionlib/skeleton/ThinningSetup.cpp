/*
 * Sets up a thinning pass over a compartment list. The constructor reads each compartment once
 * through RankByGridRank and stores in record its 26-neighbour pattern, plus Guarded when the
 * compartment is Protected. RankByGridRank fills the neighbour-bit tables from the list's voxel
 * grid and stores each compartment's grid index. It builds listRankOfGridRank only once the list
 * leaves reverse grid order. deferred ends true only when every compartment lies on that grid
 * exactly once and its connections use that grid; otherwise inOrder keeps a copy of the list and
 * gridIndex is released. Last, each compartment whose pattern is not full is passed to Visit, in
 * list order.
 */
#include <cstdint>
#include <optional>

#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/GridRank.h"
#include "reconstructionlib/skeleton/MutualPatternCheck.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "reconstructionlib/skeleton/SkeletonThinning.h"

// Setting up a thinning: the list's compartments ranked on its voxel grid,
// each one's first pattern and flags, the exposed ones visited.

template <class Read>
void SkeletonThinning::RankByGridRank(Read read)
{
  // Without a grid, compartments are read in list order with ranks 0, 1, 2, and the grid tables,
  // gridIndex and deferred are left as they were.
  if (list.voxelGrid == VoxelGrid::NoGrid)
  {
    std::size_t r = 0;
    for (Compartment* c : list.compartments)
      read(c, r++);
    return;
  }
  const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
  gridCount = grid.Count();
  // bitOf[k] is the pattern bit of a neighbour kind and bitTowards[k] the bit of its opposite
  // kind. stepOfBit and towardsOfBit hold the same data indexed by bit position (the count of
  // trailing zeros), so a set pattern bit leads straight to its grid step and to the bit that
  // points back.
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
  {
    bitOf[kind - ConnectionKinds::FirstNeighbour] = BitOfKind(kind);
    bitTowards[kind - ConnectionKinds::FirstNeighbour] =
        BitOfKind(ConnectionKinds::OppositeKind(kind));
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const int b = __builtin_ctz(bitOf[kind - ConnectionKinds::FirstNeighbour]);
    stepOfBit[b] = grid.StepOf(o.dx, o.dy, o.dz);
    towardsOfBit[b] = bitTowards[kind - ConnectionKinds::FirstNeighbour];
  }
  bool allGridded = true;
  // A list in reverse grid order starts at grid rank gridCount - 1, so the lookup starts its guess
  // there; each rank found moves the guess to g - 1.
  std::int64_t guess = gridCount - 1;
  std::size_t r = 0;
  gridIndex.Reset(count, grid.HoldsIndex(UINT32_MAX));
  for (Compartment* c : list.compartments)
  {
    gridIndex.Set(r, grid.IndexOf(c->start[1], c->start[2], c->start[3]));
    allGridded = allGridded && c->connections.GridOfRecords() == list.voxelGrid;
    const std::int64_t g = GridRankOf(grid, c, guess);
    // Example: with gridCount 10, ranks 9, 8, 7 match r = 0, 1, 2; if the fourth compartment gives
    // 5 instead of 6, the table is built and entries 9, 8, 7 are set to 0, 1, 2. The empty() test
    // keeps this from happening twice.
    if (g != gridCount - 1 - static_cast<std::int64_t>(r) && listRankOfGridRank.empty())
    {
      // Out of reverse grid order: from here on a table holds the ranks.
      listRankOfGridRank.assign(static_cast<std::size_t>(gridCount), -1);
      for (std::size_t before = 0; before < r; ++before)
        listRankOfGridRank[static_cast<std::size_t>(gridCount) - 1 - before] =
            static_cast<int>(before);
    }
    // A negative rank means the compartment is not on the grid: deferred is lost and the guess
    // stays where it was.
    if (g >= 0)
    {
      if (!listRankOfGridRank.empty())
      {
        int& rank = listRankOfGridRank[static_cast<std::size_t>(g)];
        // An entry already set means two compartments share one grid rank.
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
  // In reverse grid order ranks strictly fall, so a duplicate rank can only be found once the
  // table exists.
  deferred = allGridded;
  if (!deferred)
    gridIndex.Release();
}

SkeletonThinning::SkeletonThinning(CompartmentList& l, BitCounting counting)
    : list(l), count(l.compartments.size()), record(count, 0),
      table(Skeletonization::Table26()),
      byInstruction(counting == BitCounting::Fastest && HasBitCountInstruction())
{
  // A pattern is full when it holds every bit of this mask; only non-full ones are counted and
  // visited.
  const uint32_t all = bits.Of(26);
  std::size_t exposed = 0;
  // While the list stands in reverse grid order, the patterns are checked
  // for naming each other back as they are read.
  const VoxelGrid* grid =
      list.voxelGrid == VoxelGrid::NoGrid ? nullptr : VoxelGrid::Grid(list.voxelGrid);
  std::optional<MutualPatternCheck> check;
  // The check is made only when there is a grid and MutualPatternCheck::Fits accepts its y and z
  // steps.
  if (grid != nullptr && MutualPatternCheck::Fits(grid->StepOf(0, 1, 0), grid->StepOf(0, 0, 1)))
    check.emplace(grid->StepOf(0, 1, 0), grid->StepOf(0, 0, 1));
  RankByGridRank([&](Compartment* c, std::size_t r) {
    // From here on nrOfNeighbours holds the compartment's list rank, not a count.
    c->nrOfNeighbours = static_cast<int>(r);
    const std::uint32_t pattern = Skeletonization::CompartmentToPattern26(c);
    record[r] = pattern | ((c->flags & Protected) != 0 ? Guarded : 0u);
    exposed += (pattern & all) != all;
    // Patterns go to the check only while no table exists, that is, while the list has so far been
    // in reverse grid order.
    if (check && listRankOfGridRank.empty())
      check->Add(gridIndex.At(r), pattern);
  });
  if (!deferred)
    inOrder.assign(list.compartments.begin(), list.compartments.end());
  // mutual needs all three: a deferred list, no table (so the whole list was in reverse grid
  // order) and a check that was built and holds.
  mutual = deferred && listRankOfGridRank.empty() && check && check->Holds();
  toVisit.reserve(exposed);
  // Visit reads the pattern through PatternOf, so it can only start after every record has been
  // filled.
  for (std::size_t r = 0; r < count; ++r)
    if ((PatternOf(static_cast<int>(r)) & all) != all)
      Visit(static_cast<int>(r));
}
