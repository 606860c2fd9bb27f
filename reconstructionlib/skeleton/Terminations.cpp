#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/levels/PrefetchingWalk.h"
#include "reconstructionlib/compartment/BitCount.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"

// Dendrite terminations: local maxima of the distance from the body, then
// the checks that drop artefacts.

namespace
{
// Calls the progress callback with i * 100 / n without int overflow.
int Percentage(std::int64_t i, std::int64_t n)
{
  return n > 0 ? static_cast<int>(i * 100 / n) : 0;
}

// The neighbours of kinds in a mask a compartment records, in ascending kind
// order: GetConnection per kind, or for a store whose records are its
// neighbours on a voxel grid, the grid's compartment at each recorded kind's
// step (what GetConnection reads, without the lookup of the grid and of the
// position per kind).
class RecordedNeighbours
{
public:
  explicit RecordedNeighbours(std::uint64_t kinds) : kinds(kinds) {}

  // Calls visit(neighbour) for each until it returns true; returns whether
  // it did.
  template <class Count, class Visit>
  __attribute__((always_inline)) bool Any(const Compartment& c, Visit visit)
  {
    const std::uint32_t id = c.connections.GridOfRecords();
    if (id == VoxelGrid::NoGrid)
    {
      for (std::uint64_t bits = kinds; bits != 0; bits &= bits - 1)
      {
        const Compartment* n = c.GetConnection(static_cast<short>(__builtin_ctzll(bits)));
        if (n != nullptr && visit(*n))
          return true;
      }
      return false;
    }
    if (id != gridId)
      UseGrid(id);
    const std::int64_t at = grid->IndexOf(c.start[1], c.start[2], c.start[3]);
    for (std::uint64_t bits = c.connections.GridKinds() & kinds; bits != 0; bits &= bits - 1)
    {
      // A gridded store records only voxels the grid holds.
      const std::int64_t rank =
          grid->RankAtIndex<Count>(at + step[__builtin_ctzll(bits) - ConnectionKinds::FirstNeighbour]);
      if (rank >= 0 && visit(*grid->AtRank(rank)))
        return true;
    }
    return false;
  }

private:
  void UseGrid(std::uint32_t id)
  {
    gridId = id;
    grid = VoxelGrid::Grid(id);
    for (int k = ConnectionKinds::FirstNeighbour; k <= ConnectionKinds::LastNeighbour; ++k)
    {
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(k);
      step[k - ConnectionKinds::FirstNeighbour] = grid->StepOf(o.dx, o.dy, o.dz);
    }
  }

  std::uint64_t kinds;
  std::uint32_t gridId = VoxelGrid::NoGrid;
  const VoxelGrid* grid = nullptr;
  std::int64_t step[ConnectionKinds::LastNeighbour - ConnectionKinds::FirstNeighbour + 1] = {};
};

// One pass of a termination search over the neighbours of the kinds in the
// mask. `disqualifies` says whether a neighbour disqualifies the compartment.
template <class Count, class Disqualifies>
__attribute__((always_inline)) inline bool
SearchMaxima(CompartmentList& list, std::uint64_t kinds, Disqualifies disqualifies,
             bool callbackEveryTenth)
{
  bool metUnreached = false;
  std::int64_t i = 0;
  std::int64_t lastCall = 0;
  const std::int64_t n = list.nrOfCompartments;
  RecordedNeighbours neighbours(kinds);
  ForEachPrefetching(list.compartments, [&](Compartment* c) {
    ++i;
    if (!callbackEveryTenth)
      list.callback(Percentage(i, n));
    else if (i - lastCall > 10)
    {
      list.callback(Percentage(i, n));
      lastCall = i;
    }
    const bool reached = c->distance != Compartment::Unreached;
    if (!reached)
    {
      c->flags &= ~ENDPOINT;
      c->flags |= NOTCONNECTED;
      metUnreached = true;
      return;
    }
    c->flags |= ENDPOINT;
    if (neighbours.Any<Count>(*c, [&](const Compartment& neighbour) {
          return disqualifies(neighbour, *c);
        }))
      c->flags &= ~ENDPOINT;
    if (c->flags & ENDPOINT)
      list.ButtonCompList.push_back(c);
  });
  return metUnreached;
}

// The same search compiled for the processor's bit count instruction.
template <class Disqualifies>
__attribute__((target("popcnt"))) bool SearchMaximaCountingByInstruction(
    CompartmentList& list, std::uint64_t kinds, Disqualifies disqualifies, bool callbackEveryTenth)
{
  return SearchMaxima<InstructionBitCount>(list, kinds, disqualifies, callbackEveryTenth);
}

// A search counting bits the fastest way the processor allows; returns
// whether it met unreached compartments.
template <class Disqualifies>
bool Search(CompartmentList& list, std::uint64_t kinds, Disqualifies disqualifies,
            bool callbackEveryTenth, BitCounting counting = BitCounting::Fastest)
{
  if (counting == BitCounting::Fastest && HasBitCountInstruction())
    return SearchMaximaCountingByInstruction(list, kinds, disqualifies, callbackEveryTenth);
  return SearchMaxima<PortableBitCount>(list, kinds, disqualifies, callbackEveryTenth);
}

// Whether neighbour n disqualifies c (types, so that the searches inline them).
struct Farther
{
  bool operator()(const Compartment& n, const Compartment& c) const
  {
    return n.distance > c.distance;
  }
};

struct AtLeastAsFar
{
  bool operator()(const Compartment& n, const Compartment& c) const
  {
    return n.distance >= c.distance;
  }
};

void ReportUnreached(bool metUnreached)
{
  if (metUnreached)
    std::cout << "Threre are compartments which are not connected to the cellbody, they should be "
                 "deleted!"
              << std::endl;
}
} // namespace

int CompartmentList::SearchLokalMaximaOfDistance27AndCreateButtonCompList(BitCounting counting)
{
  const bool met = Search(*this, ConnectionKinds::NeighbourMask, Farther{}, true, counting);
  ReportUnreached(met);
  if constexpr (!ImagePath)
    std::cout << "Detected " << ButtonCompList.size()
              << " dendrite terminations using a 27 neigbourhood (>)." << std::endl;
  return 0;
}

int CompartmentList::SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList(BitCounting counting)
{
  const bool met = Search(*this, ConnectionKinds::NeighbourMask, AtLeastAsFar{}, false, counting);
  ReportUnreached(met);
  if constexpr (!ImagePath)
    std::cout << "Detected " << ButtonCompList.size()
              << " dendrite terminations using 27 neigbours and sharp distance (>=)."
              << std::endl;
  return 0;
}

int CompartmentList::SearchLokalMaximaOfDistance6AndCreateButtonCompList(BitCounting counting)
{
  if constexpr (!ImagePath)
    std::cout << "Start detection of dendrite terminations using 6 neigbourhood." << std::endl;
  Search(*this, ConnectionKinds::FaceMask, Farther{}, false, counting);
  if constexpr (!ImagePath)
    std::cout << "Detected " << ButtonCompList.size() << " LokalMaxima using 6 neigbourhood.."
              << std::endl;
  return 0;
}

#ifndef NEURO_IMAGE_PATH
int CompartmentList::SearchLokalMaximaAndCreateButtonCompList_ShellModel()
{
  std::cout << "Start detection of dendrite terminations with the shell model" << std::endl;
  // Reached is still judged by the chamfer distance; maxima by the shells.
  Search(
      *this, ConnectionKinds::NeighbourMask,
      [](const Compartment& n, const Compartment& c) {
        return n.shell.distance2 > c.shell.distance2;
      },
      false);
  std::cout << "Detected " << ButtonCompList.size() << " LokalMaxima." << std::endl;
  return 0;
}
#endif
