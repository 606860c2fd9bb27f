#ifndef TESTS_RECONSTRUCTIONLIB_PLAINRECONSTRUCTION_H
#define TESTS_RECONSTRUCTIONLIB_PLAINRECONSTRUCTION_H

#include <cmath>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "reconstructionlib/compartment/VoxelSource.h"

// The plain methods that the library's termination check and thinning must
// reproduce exactly: whole-list scans, pairwise comparisons, removal during
// the scan. Both compile on either voxel path.
namespace plain
{
// Captures what std::cout receives while it lives.
class CoutCapture
{
public:
  CoutCapture() : old(std::cout.rdbuf(text.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old); }
  std::string Text() const { return text.str(); }

private:
  std::ostringstream text;
  std::streambuf* old;
};

inline double ScaledNorm(CompartmentList& list, double a, double b, double c)
{
#ifdef NEURO_IMAGE_PATH
  return list.OldDCNorm(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
#else
  return list.cube->DCNorm(a, b, c);
#endif
}

// The termination check with a whole-list scan per termination and the
// O(n^2) comparison of every termination with every other one.
inline int CheckTerminations(CompartmentList& list, double minDist, double radius)
{
  Compartment* body = list.bodyCompartment;
  if (body == nullptr)
    return 1;
  std::list<Compartment*>& terminations = list.ButtonCompList;
  for (auto it = terminations.begin(); it != terminations.end();)
  {
    Compartment* b = *it;
    const double fromBody = ScaledNorm(list, body->start[1] - b->start[1],
                                       body->start[2] - b->start[2], body->start[3] - b->start[3]);
    if (minDist > fromBody)
    {
      if constexpr (!ImagePath)
        std::cout << "Compartment:" << std::endl
                  << b->id << " is not meaningfull because termination, to tight at cellbody."
                  << std::endl;
      b->flags &= ~ENDPOINT;
      it = terminations.erase(it);
    }
    else if (list.CheckIfThereIsInTheRNeigbourHoodABiggerDistance(b, radius) == 1)
    {
      if constexpr (!ImagePath)
        std::cout << "Compartment:" << std::endl
                  << b->id << std::endl
                  << "is not meaningfull because a in " << radius << "qm distance is bigger."
                  << std::endl;
      b->flags &= ~ENDPOINT;
      it = terminations.erase(it);
    }
    else
      ++it;
  }
  for (auto m = terminations.begin(); m != terminations.end(); ++m)
  {
    const Compartment* mc = *m;
    const double limit = 2.0 * mc->size[1];
    const double mx = mc->start[1] + mc->size[1] / 2.0, my = mc->start[2] + mc->size[2] / 2.0,
                 mz = mc->start[3] + mc->size[3] / 2.0;
    for (auto q = terminations.begin(); q != terminations.end();)
    {
      Compartment* qc = *q;
      if (qc != mc)
      {
        const double dx = qc->start[1] + qc->size[1] / 2.0 - mx;
        const double dy = qc->start[2] + qc->size[2] / 2.0 - my;
        const double dz = qc->start[3] + qc->size[3] / 2.0 - mz;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < limit)
        {
          if constexpr (!ImagePath)
            std::cout << "Compartment:" << std::endl
                      << qc->id << std::endl
                      << "is not meaningfull because to tight to another one." << std::endl;
          qc->flags &= ~ENDPOINT;
          q = terminations.erase(q);
          continue;
        }
      }
      ++q;
    }
  }
  list.ResetDistancesFromBody();
  list.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  if constexpr (!ImagePath)
    std::cout << "Finally detected " << terminations.size() << " dendrite terminations"
              << std::endl;
  return 0;
}

// The template set of the 26-neighbourhood, built once per process.
inline Skeletonization& Templates26()
{
  static Skeletonization skeleton(26);
  return skeleton;
}

// One pass over the whole main list in list order: every candidate with at
// most maxNeighbours neighbours that the templates accept is destroyed at once.
inline int RemovalPass(CompartmentList& list, int maxNeighbours)
{
  int removed = 0;
  for (auto it = list.compartments.begin(); it != list.compartments.end();)
  {
    Compartment* c = *it;
    const bool candidate =
        (c->flags & BOUNDARYCOMP) && !(c->flags & (BODY | ENDPOINT | NOTCONNECTED));
    if (candidate && c->nrOfNeighbours <= maxNeighbours &&
        Templates26().IsCompartmentDeleteable26(c) == 1)
    {
      it = list.eraseElement(it);
      ++removed;
    }
    else
      ++it;
  }
  return removed;
}

// The thinning of extractSkeleton2 with full boundary markings and passes
// over the whole list.
inline int ExtractSkeleton2(CompartmentList& list)
{
  if constexpr (!ImagePath)
    std::cout << "Start to extract... " << std::endl;
  Templates26();
  if constexpr (!ImagePath)
    std::cout << "Skeletonization starts from 26 Neigbourhood list" << std::endl;
  for (;;)
  {
    list.MarkBoundaryCompartments(6);
    int removed = 0;
    for (int i = 1; i <= 6; ++i)
      removed += RemovalPass(list, i);
    if constexpr (!ImagePath)
      std::cout << "Deleted in 6 Neigbourhood with less then 2 neigours:" << removed << " comps."
                << std::endl;
    if (removed > 0)
      continue;
    list.MarkBoundaryCompartments(18);
    removed = RemovalPass(list, 26);
    if constexpr (!ImagePath)
      std::cout << "Deleted in 18 Neigbourhood:" << removed << " comps." << std::endl;
    if (removed > 0)
      continue;
    list.MarkBoundaryCompartments(26);
    removed = RemovalPass(list, 26);
    if constexpr (!ImagePath)
      std::cout << "Deleted in 26 Neigbourhood:" << removed << " comps." << std::endl;
    if (removed == 0)
      break;
  }
  list.callback(100);
  return 0;
}

// Everything the termination check may change, for restoring a list and for
// comparing two runs on it.
struct CheckState
{
  std::vector<int> flags;
  std::vector<int> distances;
  std::vector<Compartment*> terminations;
  bool operator==(const CheckState& o) const
  {
    return flags == o.flags && distances == o.distances && terminations == o.terminations;
  }
};

inline CheckState StateOf(const CompartmentList& list)
{
  CheckState s;
  for (const Compartment* c : list.compartments)
  {
    s.flags.push_back(c->flags);
    s.distances.push_back(c->distance);
  }
  s.terminations.assign(list.ButtonCompList.begin(), list.ButtonCompList.end());
  return s;
}

inline void Restore(CompartmentList& list, const CheckState& s)
{
  std::size_t i = 0;
  for (Compartment* c : list.compartments)
  {
    c->flags = s.flags[i];
    c->distance = s.distances[i];
    ++i;
  }
  list.ButtonCompList.assign(s.terminations.begin(), s.terminations.end());
}
} // namespace plain

#endif
