#ifndef RECONSTRUCTIONLIB_COMPARTMENTLIST_H
#define RECONSTRUCTIONLIB_COMPARTMENTLIST_H

#include <list>
#include <ostream>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/ProgressCallback.h"
#include "reconstructionlib/compartment/VoxelSource.h"

class FilterOptions;
class Structure;

// One level of the compartment decomposition of a voxel volume, with the
// reconstruction state built on it: the body compartment, the terminations,
// the branch-point compartments and the finished cell body. The list owns the
// compartments of `compartments`; every other list only refers to them.
class CompartmentList
{
public:
  using Position = std::list<Compartment*>::iterator;

  static int IDCounter;

  int neigbourhoodType;
  ProgressCallback callback;
  std::list<Compartment*> compartments;
#ifdef NEURO_IMAGE_PATH
  InputImagePointer image;
#else
  DataCube* cube;
#endif
  int nrOfCompartments;
  int id;
  int level;
  // Shell model: list s holds the compartments of shell distance s.
  std::vector<std::list<Compartment*>> shellLists;
  int nrOfShells;
  std::list<Compartment*> ButtonCompList;
  std::list<Compartment*> LinkCompList;
  Compartment* bodyCompartment;
  Structure* cellBody;

  CompartmentList(VoxelSourceHandle source, int level, ProgressCallback callback);
  CompartmentList(VoxelSourceHandle source, int level);
  ~CompartmentList();
  CompartmentList(const CompartmentList&) = delete;
  CompartmentList& operator=(const CompartmentList&) = delete;

  // The main list.
  int addElementFront(Compartment* c);
  int addElementEnd(Compartment* c);
  int insertElement(Position p, Compartment* c);
  int deleteElement(Position p);
  Position eraseElement(Position p);
  Position GetCompartmentByListID(int n);
  int reduceList(double threshold);
  int deleteNonConnected();
  int PrintCompartmentWithId(int id);

  // Neighbour wiring and boundary marking.
  int SetNeigbours27();
  int EvaluateAndSetNeigboursForList();
  int MarkBoundaryCompartments();
  int MarkBoundaryCompartments(short n);

  // Distance transforms from the body compartment.
  int CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  int CalcualteAndSetDistancesFromBodyCompartment27();
  int CalcualteAndSetDistancesFromBodyCompartment();
  int ChamferDistance101417(int kind);
  int ResetDistancesFromBody();

  // Termination detection and checks (Terminations.cpp).
  int SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  int SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  int SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDist, double radius);
  int CheckIfThereIsInTheRNeigbourHoodABiggerDistance(Compartment* c, double radius);

  // Thinning (Thinning.cpp).
  int extractSkeleton2();
  int extractSkeleton();

  // Walk to the body and neuron-structure creation (WalkToBody.cpp).
  int WalkFromButtonsToBodyAndCreateNeuronStructure();
  int ResetNrOfPassingThroughAndBifurcationFlag();

#ifndef NEURO_IMAGE_PATH
  // Block filter: diffuses every compartment of this list as one block of
  // the cube, in parallel; the cube holds the filtered image afterwards.
  // Defined with the diffusion code (diffusion/BlockFilter.cpp), so this
  // library does not depend on it.
  int filter(FilterOptions& options);
#endif

#ifdef NEURO_IMAGE_PATH
  // Length of a voxel step in spacing units, in single precision.
  float OldDCNorm(float a, float b, float c) const;
#endif

private:
  // Compartments that a bulk removal must keep: the body and every
  // compartment another list of this level still refers to.
  bool IsReferenced(Compartment* c, const std::vector<Compartment*>& referenced) const;
  std::vector<Compartment*> ReferencedCompartments() const;
};

std::ostream& operator<<(std::ostream& os, const CompartmentList& list);

#endif
