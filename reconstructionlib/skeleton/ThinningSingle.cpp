/*
 * Runs the single-phase skeleton extraction. Each cycle calls AmIABoundaryComp on every
 * compartment. It then erases each boundary compartment that is not BODY, ENDPOINT or NOTCONNECTED
 * and that the Skeletonization test accepts. Cycles repeat until one erases nothing. A
 * 6-neighbourhood list uses the 6-neighbour test once per cycle. Any other list uses the
 * 26-neighbour test twice per cycle over the same marks, and only the first pass's count decides
 * whether another cycle follows.
 */
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/skeleton/Skeletonization.h"

// The older single-phase thinning: each cycle marks the 6-neighbourhood
// boundary and removes what the templates accept, until a cycle removes
// nothing.

namespace
{
// A compartment may be tested only if it is marked as boundary and none of BODY, ENDPOINT or
// NOTCONNECTED is set.
bool IsCandidate(const Compartment* c)
{
  return (c->flags & BOUNDARYCOMP) && !(c->flags & (BODY | ENDPOINT | NOTCONNECTED));
}

template <class Deleteable>
int RemoveDeleteable(CompartmentList& list, Deleteable deleteable)
{
  int removed = 0;
  // The iterator moves on by itself only when nothing is erased; after an erase, eraseElement
  // gives the position to go on from.
  for (auto it = list.compartments.begin(); it != list.compartments.end();)
  {
    if (IsCandidate(*it) && deleteable(*it))
    {
      it = list.eraseElement(it);
      ++removed;
    }
    else
      ++it;
  }
  return removed;
}

void MarkAll(CompartmentList& list)
{
  for (Compartment* c : list.compartments)
    c->AmIABoundaryComp();
}
} // namespace

int CompartmentList::extractSkeleton()
{
  if constexpr (!ImagePath)
    std::cout << "Start to extract... " << std::endl;
  int progress = 0;
  // Reports progress in steps of 10: 0, 10, ..., 100, then 0 again for a longer run.
  auto nextProgress = [&]() {
    callback(progress);
    progress = progress >= 100 ? 0 : progress + 10;
  };

  if (neigbourhoodType == 6)
  {
    Skeletonization skeleton;
    if constexpr (!ImagePath)
      std::cout << "Skeletonization starts from 6 Neigbourhood list" << std::endl;
    int removed;
    do
    {
      nextProgress();
      MarkAll(*this);
      // Only a result of exactly 1 from the template test counts as deletable.
      removed = RemoveDeleteable(
          *this, [&](Compartment* c) { return skeleton.IsCompartmentDeleteable(c) == 1; });
      if constexpr (!ImagePath)
        std::cout << "Deleted " << removed << " comps." << std::endl;
    } while (removed > 0);
  }
  else
  {
    if constexpr (!ImagePath)
      std::cout << "Check neigbourhood" << std::endl;
    Skeletonization skeleton(26);
    if constexpr (!ImagePath)
      std::cout << "Skeletonization starts from 26 Neigbourhood list" << std::endl;
    auto deleteable = [&](Compartment* c) { return skeleton.IsCompartmentDeleteable26(c) == 1; };
    int removed;
    do
    {
      nextProgress();
      MarkAll(*this);
      removed = RemoveDeleteable(*this, deleteable);
      if constexpr (!ImagePath)
      {
        std::cout << "Deleted " << removed << " comps." << std::endl;
        std::cout << "Second round with same boundary" << std::endl;
      }
      // This pass uses the boundary marks of the same cycle. Its count is printed but does not
      // keep the loop going.
      const int second = RemoveDeleteable(*this, deleteable);
      if constexpr (!ImagePath)
        std::cout << "Deleted in second round  " << second << " comps." << std::endl;
    } while (removed > 0);
  }
  // Always ends with 100 and returns 0, however many cycles ran.
  callback(100);
  return 0;
}
