#include <algorithm>
#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

#include "reconstructionlib/Compartment.h"
#include "reconstructionlib/CompartmentList.h"
#include "reconstructionlib/ConnectionKinds.h"
#include "reconstructionlib/Skeletonization.h"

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

namespace
{
bool IsCandidate(const Compartment* c)
{
  return (c->flags & BOUNDARYCOMP) && !(c->flags & (BODY | ENDPOINT | NOTCONNECTED));
}

bool HasAllNeighbours(const Compartment* c)
{
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    if (c->GetConnection(static_cast<short>(kind)) == nullptr)
      return false;
  return true;
}

// Position of every compartment in the main list, for ordering visited sets.
class ListRanks
{
public:
  explicit ListRanks(const std::list<Compartment*>& list)
  {
    byAddress.reserve(list.size());
    int rank = 0;
    for (Compartment* c : list)
      byAddress.emplace_back(c, rank++);
    std::sort(byAddress.begin(), byAddress.end());
  }
  // Rank of c, or -1 when c is not in the list.
  int Of(Compartment* c) const
  {
    auto it = std::lower_bound(byAddress.begin(), byAddress.end(), std::make_pair(c, -1));
    return (it != byAddress.end() && it->first == c) ? it->second : -1;
  }

private:
  std::vector<std::pair<Compartment*, int>> byAddress;
};

class SkeletonThinning
{
public:
  explicit SkeletonThinning(CompartmentList& l)
      : list(l), ranks(l.compartments), inOrder(l.compartments.begin(), l.compartments.end()),
        visited(inOrder.size(), 0), destroyed(inOrder.size(), 0),
        table(Skeletonization::Table26())
  {
    for (std::size_t r = 0; r < inOrder.size(); ++r)
      if (!HasAllNeighbours(inOrder[r]))
        Visit(static_cast<int>(r));
  }

  // Boundary marking of neighbourhood n: exact for the visited compartments;
  // every other one has all its neighbours and so no boundary flag.
  void Mark(short n)
  {
    if constexpr (!ImagePath)
      std::cout << "Mark boundary compartments with neigbourhoodType:" << n << std::endl;
    std::sort(toVisit.begin(), toVisit.end());
    for (int r : toVisit)
      ordered.push_back(r);
    toVisit.clear();
    std::inplace_merge(ordered.begin(), ordered.end() - 0, ordered.end());
    std::sort(ordered.begin(), ordered.end());
    candidates.clear();
    std::size_t kept = 0;
    for (int r : ordered)
    {
      if (destroyed[r])
        continue;
      ordered[kept++] = r;
      Compartment* c = inOrder[r];
      c->AmIABoundaryComp(n);
      if (IsCandidate(c))
        candidates.push_back(r);
    }
    ordered.resize(kept);
  }

  // One pass over the candidates of the last marking, in list order; only
  // those with at most maxNeighbours present neighbours are taken up.
  int Pass(int maxNeighbours)
  {
    int removed = 0;
    for (int r : candidates)
    {
      if (destroyed[r])
        continue;
      Compartment* c = inOrder[r];
      if (c->nrOfNeighbours > maxNeighbours)
        continue;
      if (!table.IsDeleteable(Skeletonization::CompartmentToPattern26(c)))
        continue;
      Destroy(r);
      ++removed;
    }
    return removed;
  }

  // Takes the destroyed compartments out of the main list, in one walk.
  void Finish()
  {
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
        ++it;
    }
    list.nrOfCompartments -= removed;
  }

private:
  void Visit(int r)
  {
    if (r >= 0 && !visited[r])
    {
      visited[r] = 1;
      toVisit.push_back(r);
    }
  }

  void Destroy(int r)
  {
    Compartment* c = inOrder[r];
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
      if (Compartment* n = c->GetConnection(static_cast<short>(kind)))
        Visit(ranks.Of(n));
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
      Visit(ranks.Of(c->reverseConnections.PartnerAt(i)));
    destroyed[r] = 1;
    delete c;
  }

  CompartmentList& list;
  ListRanks ranks;
  std::vector<Compartment*> inOrder;
  std::vector<char> visited;
  std::vector<char> destroyed;
  std::vector<int> toVisit;    // joined the visited set since the last marking
  std::vector<int> ordered;    // visited, in list order
  std::vector<int> candidates; // of the last marking, in list order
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
  // The plain method's last marking covers every compartment.
  for (Compartment* c : compartments)
    c->AmIABoundaryComp(26);
  callback(100);
  return 0;
}
