#ifndef RECONSTRUCTIONLIB_PREFETCHINGWALK_H
#define RECONSTRUCTIONLIB_PREFETCHINGWALK_H

#include <list>

class Compartment;

// Calls visit(c) for each compartment of the list in order, asking the
// memory for the compartment a few places ahead meanwhile: a level's
// compartments lie scattered, and a walk that reads each one otherwise waits
// for every one in turn.
template <class Visit>
inline void ForEachPrefetching(const std::list<Compartment*>& compartments, Visit visit)
{
  constexpr int Lookahead = 16;
  auto ahead = compartments.begin();
  for (int k = 0; k < Lookahead && ahead != compartments.end(); ++k)
    ++ahead;
  for (Compartment* c : compartments)
  {
    if (ahead != compartments.end())
    {
      __builtin_prefetch(*ahead);
      ++ahead;
    }
    visit(c);
  }
}

#endif
