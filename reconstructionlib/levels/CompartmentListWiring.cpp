/*
 * Wires each compartment of the list to its neighbours, records the neighbourhood kind in
 * neigbourhoodType, and has every compartment mark whether it lies on the boundary.
 */
#include <iostream>

#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/levels/PrefetchingWalk.h"

int CompartmentList::SetNeigbours27()
{
  // A list already wired beyond 6 neighbours is left unchanged and reports 1; a 6-neighbour list
  // is rewired to 26.
  if (neigbourhoodType > 6)
  {
    std::cout << "List is already a " << neigbourhoodType << " neigborhood list" << std::endl;
    return 1;
  }
  for (Compartment* c : compartments)
    c->FindAndSetMyNeigbours27();
  neigbourhoodType = 26;
  return 0;
}

int CompartmentList::EvaluateAndSetNeigboursForList()
{
  // Unlike SetNeigbours27 there is no guard: even a 26-neighbour list is rewired and recorded as
  // 6.
  for (Compartment* c : compartments)
    c->FindAndSetMyNeigbours6();
  neigbourhoodType = 6;
  return 0;
}

int CompartmentList::MarkBoundaryCompartments()
{
  if constexpr (!ImagePath)
    std::cout << "Mark boundary compartments" << std::endl;
  ForEachPrefetching(compartments, [](Compartment* c) { c->AmIABoundaryComp(); });
  return 0;
}

int CompartmentList::MarkBoundaryCompartments(short n)
{
  if constexpr (!ImagePath)
    std::cout << "Mark boundary compartments with neigbourhoodType:" << n << std::endl;
  // The neighbourhood type n is passed unchanged to each compartment's boundary test.
  ForEachPrefetching(compartments, [n](Compartment* c) { c->AmIABoundaryComp(n); });
  return 0;
}
