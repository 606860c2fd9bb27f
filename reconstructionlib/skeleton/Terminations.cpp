#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"

// Dendrite terminations: local maxima of the distance from the body, then
// the checks that drop artefacts.

namespace
{
// Calls the progress callback with i * 100 / n without int overflow.
int Percentage(std::int64_t i, std::int64_t n)
{
  return n > 0 ? static_cast<int>(i * 100 / n) : 0;
}

// One pass of a termination search. `disqualifies` says whether a neighbour
// disqualifies the compartment.
template <class Disqualifies, class Kinds>
bool SearchMaxima(CompartmentList& list, const Kinds& kinds, Disqualifies disqualifies,
                  bool callbackEveryTenth)
{
  bool metUnreached = false;
  std::int64_t i = 0;
  std::int64_t lastCall = 0;
  const std::int64_t n = list.nrOfCompartments;
  for (Compartment* c : list.compartments)
  {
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
      continue;
    }
    c->flags |= ENDPOINT;
    for (int kind : kinds)
    {
      const Compartment* neighbour = c->GetConnection(static_cast<short>(kind));
      if (neighbour != nullptr && disqualifies(*neighbour, *c))
      {
        c->flags &= ~ENDPOINT;
        break;
      }
    }
    if (c->flags & ENDPOINT)
      list.ButtonCompList.push_back(c);
  }
  return metUnreached;
}

struct NeighbourKinds26
{
  struct Iter
  {
    int k;
    int operator*() const { return k; }
    Iter& operator++()
    {
      ++k;
      return *this;
    }
    bool operator!=(const Iter& o) const { return k != o.k; }
  };
  Iter begin() const { return {ConnectionKinds::FirstNeighbour}; }
  Iter end() const { return {ConnectionKinds::LastNeighbour + 1}; }
};

bool Farther(const Compartment& n, const Compartment& c)
{
  return n.distance > c.distance;
}

bool AtLeastAsFar(const Compartment& n, const Compartment& c)
{
  return n.distance >= c.distance;
}

void ReportUnreached(bool metUnreached)
{
  if (metUnreached)
    std::cout << "Threre are compartments which are not connected to the cellbody, they should be "
                 "deleted!"
              << std::endl;
}
} // namespace

int CompartmentList::SearchLokalMaximaOfDistance27AndCreateButtonCompList()
{
  const bool met = SearchMaxima(
      *this, NeighbourKinds26{}, Farther, true);
  ReportUnreached(met);
  if constexpr (!ImagePath)
    std::cout << "Detected " << ButtonCompList.size()
              << " dendrite terminations using a 27 neigbourhood (>)." << std::endl;
  return 0;
}

int CompartmentList::SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList()
{
  const bool met = SearchMaxima(
      *this, NeighbourKinds26{}, AtLeastAsFar, false);
  ReportUnreached(met);
  if constexpr (!ImagePath)
    std::cout << "Detected " << ButtonCompList.size()
              << " dendrite terminations using 27 neigbours and sharp distance (>=)."
              << std::endl;
  return 0;
}

int CompartmentList::SearchLokalMaximaOfDistance6AndCreateButtonCompList()
{
  if constexpr (!ImagePath)
    std::cout << "Start detection of dendrite terminations using 6 neigbourhood." << std::endl;
  SearchMaxima(
      *this, ConnectionKinds::FaceKinds, Farther, false);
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
  SearchMaxima(
      *this, NeighbourKinds26{},
      [](const Compartment& n, const Compartment& c) {
        return n.shell.distance2 > c.shell.distance2;
      },
      false);
  std::cout << "Detected " << ButtonCompList.size() << " LokalMaxima." << std::endl;
  return 0;
}
#endif
