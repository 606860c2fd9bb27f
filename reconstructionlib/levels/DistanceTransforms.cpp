#include <iostream>
#include <vector>

#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/DistanceProof.h"
#include "reconstructionlib/levels/DistanceRelaxation.h"

namespace
{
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

void MarkUnreached(CompartmentList& list)
{
  for (Compartment* c : list.compartments)
    if (c->distance == Compartment::Unreached)
      c->flags |= NOTCONNECTED;
}

// Relaxation from the body (see DistanceRelaxation.h), through the finest
// level's voxel grid where it holds the compartments met; then every
// compartment left unreached is marked.
void Relax(CompartmentList& list, const int* kinds, int kindCount, const int* weightOfKind)
{
  const RelaxationSteps steps{kinds, kindCount, weightOfKind};
  if (!RelaxDistancesOnGrid(list.bodyCompartment, steps, list.voxelGrid, list.compartments))
    RelaxDistances(list.bodyCompartment, steps);
  MarkUnreached(list);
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
  Relax(*this, AllNeighbourKinds, 26, Chamfer.weight);
  return 0;
}

int CompartmentList::ResetAndCalcualteChamferDistancesUnlessExact()
{
  // Distances the reset and the transform would give again are kept; the
  // compartments left unreached are marked as the transform marks them.
  if (bodyCompartment != nullptr &&
      DistancesAreRelaxed(bodyCompartment, RelaxationSteps{AllNeighbourKinds, 26, Chamfer.weight},
                          voxelGrid, compartments))
  {
    MarkUnreached(*this);
    return 0;
  }
  ResetDistancesFromBody();
  return CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment27()
{
  if (bodyCompartment == nullptr)
    return 1;
  Relax(*this, AllNeighbourKinds, 26, Unit.weight);
  return 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment()
{
  if (bodyCompartment == nullptr)
    return 1;
  Relax(*this, FaceKindsInOrder, 6, Unit.weight);
  return 0;
}

int CompartmentList::ResetDistancesFromBody()
{
  for (Compartment* c : compartments)
    c->distance = Compartment::Unreached;
  return 0;
}
