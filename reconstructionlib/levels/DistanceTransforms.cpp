#include <iostream>
#include <vector>

#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"

namespace
{
constexpr std::size_t PrefetchDistance = 8;

// Chamfer weight by connection kind: faces 10, edges 14, corners 17; 0 for a
// kind that is no neighbour.
struct ChamferTable
{
  int weight[ConnectionKinds::NumberOfKinds] = {};
  constexpr ChamferTable()
  {
    for (int k : ConnectionKinds::FaceKinds)
      weight[k] = 10;
    for (int k : ConnectionKinds::EdgeKinds)
      weight[k] = 14;
    for (int k : ConnectionKinds::CornerKinds)
      weight[k] = 17;
  }
};
constexpr ChamferTable Chamfer;

struct UnitTable
{
  int weight[ConnectionKinds::NumberOfKinds] = {};
  constexpr UnitTable()
  {
    for (int k = ConnectionKinds::FirstNeighbour; k <= ConnectionKinds::LastNeighbour; ++k)
      weight[k] = 1;
  }
};
constexpr UnitTable Unit;

constexpr int AllNeighbourKinds[26] = {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
constexpr int FaceKindsInOrder[6] = {17, 18, 20, 21, 25, 34};

// Worklist relaxation from the body, until no distance improves: distances
// only fall, so it ends whatever the reach of the neuron. The worklist is a list in which every
// improved neighbour is put in front, before the sweep's position, and each
// sweep runs from the front to the end: so a sweep takes up exactly the
// entries inserted during the previous sweep, the one inserted last first.
// `inserted` collects them in insertion order and the next sweep walks it
// backwards; the distance of an entry is read when the entry is taken up.
void Relax(std::list<Compartment*>& compartments, Compartment* body, const int* kinds,
           int kindCount, const int* weightOfKind)
{
  std::vector<Compartment*> sweep;
  std::vector<Compartment*> inserted;
  body->distance = 0;
  sweep.push_back(body);
  while (!sweep.empty())
  {
    inserted.clear();
    const std::size_t count = sweep.size();
    for (std::size_t i = count; i-- > 0;)
    {
      // The entries are scattered over the heap: fetch a later one early.
      if (i >= PrefetchDistance)
        __builtin_prefetch(&sweep[i - PrefetchDistance]->connections);
      Compartment* c = sweep[i];
      const int d = c->distance;
      for (int i = 0; i < kindCount; ++i)
      {
        const int kind = kinds[i];
        Compartment* n = c->GetConnection(static_cast<short>(kind));
        if (n == nullptr)
          continue;
        // Wide sum: a reached distance plus a step may pass the int range.
        const long long candidate = static_cast<long long>(d) + weightOfKind[kind];
        if (candidate < n->distance)
        {
          n->distance = static_cast<int>(candidate);
          inserted.push_back(n);
        }
      }
    }
    sweep.swap(inserted);
  }
  for (Compartment* c : compartments)
    if (c->distance == Compartment::Unreached)
      c->flags |= NOTCONNECTED;
}
} // namespace

int CompartmentList::ChamferDistance101417(int kind)
{
  if (kind >= 0 && kind < ConnectionKinds::NumberOfKinds && Chamfer.weight[kind] != 0)
    return Chamfer.weight[kind];
  std::cout << "Error, nothing known about kind:" << kind << std::endl;
  return -1;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction()
{
  if (bodyCompartment == nullptr)
    return 1;
  Relax(compartments, bodyCompartment, AllNeighbourKinds, 26, Chamfer.weight);
  return 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment27()
{
  if (bodyCompartment == nullptr)
    return 1;
  Relax(compartments, bodyCompartment, AllNeighbourKinds, 26, Unit.weight);
  return 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment()
{
  if (bodyCompartment == nullptr)
    return 1;
  Relax(compartments, bodyCompartment, FaceKindsInOrder, 6, Unit.weight);
  return 0;
}

int CompartmentList::ResetDistancesFromBody()
{
  for (Compartment* c : compartments)
    c->distance = Compartment::Unreached;
  return 0;
}
