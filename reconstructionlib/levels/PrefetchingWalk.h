#ifndef RECONSTRUCTIONLIB_PREFETCHINGWALK_H
#define RECONSTRUCTIONLIB_PREFETCHINGWALK_H

#include <list>

class Compartment;

// Asks the memory for the first line of a compartment.
struct FetchCompartmentStart
{
  void operator()(const Compartment* c) const { __builtin_prefetch(c); }
};

// Calls visit(c) for each compartment of the list in order, handing the
// compartment `Lookahead` places ahead to `fetch` meanwhile: a level's
// compartments lie scattered, and a walk that reads each one otherwise waits
// for every one in turn.
template <int Lookahead = 16, class Visit, class Fetch = FetchCompartmentStart>
inline void ForEachPrefetching(const std::list<Compartment*>& compartments, Visit visit,
                               Fetch fetch = {})
{
  auto ahead = compartments.begin();
  for (int k = 0; k < Lookahead && ahead != compartments.end(); ++k)
    ++ahead;
  for (Compartment* c : compartments)
  {
    if (ahead != compartments.end())
    {
      fetch(*ahead);
      ++ahead;
    }
    visit(c);
  }
}

#endif
