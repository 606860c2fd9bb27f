#include <iostream>

#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/skeleton/SkeletonThinning.h"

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
// compartments are deleted is not observable. The thinning's state and its
// parts are in SkeletonThinning.h.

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
