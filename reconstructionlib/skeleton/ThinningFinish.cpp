#include <cstdint>
#include <vector>

#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/GridRank.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "reconstructionlib/skeleton/SkeletonThinning.h"

void SkeletonThinning::Finish()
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
      ForEachCompartment([this](std::size_t r) { return Is(static_cast<int>(r), Destroyed); },
                         [&](Compartment* c, std::size_t) {
                           if (first)
                             list.RemoveFromShellList(c);
                           visit(c);
                         });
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

// Whether a record's partner was destroyed. The records of a store that
// reads its partners off the grid (or through such records) name the
// neighbour one step of their kind away, without reading it: the owner's
// pattern has lost the bit of that step when the neighbour went; failing
// that bit, the neighbour is looked up on the grid. Any other partner is
// looked up.
bool SkeletonThinning::IsDoomed(const DoomedRecord& d) const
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

// While the patterns are mutual, a destroyed compartment's pattern kept
// the neighbours still there when it went. For the closing removal it
// gets those that survive: the survivors' neighbours at the start, as
// each names those that name it.
void SkeletonThinning::RestoreDestroyedPatterns()
{
  const VoxelGrid& grid = *VoxelGrid::Grid(list.voxelGrid);
  for (std::size_t r = 0; r < count; ++r)
    if (Is(static_cast<int>(r), Destroyed))
      SetPattern(static_cast<int>(r), 0);
  auto survives = [this](std::size_t r) { return !Is(static_cast<int>(r), Destroyed); };
  ForEachCompartment(survives, [&](Compartment* c, std::size_t r) {
    const std::int64_t at = GridIndexOf(static_cast<int>(r));
    for (std::uint32_t named = Skeletonization::CompartmentToPattern26(c); named != 0;
         named &= named - 1)
    {
      const int b = __builtin_ctz(named);
      const int n = ListRankOfGridRank(grid.RankAtIndex(at + stepOfBit[b]));
      if (Is(n, Destroyed))
        record[static_cast<std::size_t>(n)] |= towardsOfBit[b];
    }
  });
}
