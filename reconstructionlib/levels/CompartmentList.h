#ifndef RECONSTRUCTIONLIB_COMPARTMENTLIST_H
#define RECONSTRUCTIONLIB_COMPARTMENTLIST_H

#include <list>
#include <ostream>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/DistanceRelaxation.h"
#include "reconstructionlib/levels/ProgressCallback.h"
#include "reconstructionlib/compartment/VoxelSource.h"

class FilterOptions;
class Mark;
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
  // The finest level's voxels by position (VoxelGrid::NoGrid on other levels).
  std::uint32_t voxelGrid = VoxelGrid::NoGrid;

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
  // ResetDistancesFromBody and the chamfer transform, skipped (flags still
  // set) where the distances held are provably what they would give.
  int ResetAndCalcualteChamferDistancesUnlessExact();

  // Termination detection and checks (Terminations.cpp).
  int SearchLokalMaximaOfDistance27AndCreateButtonCompList(
      BitCounting counting = BitCounting::Fastest);
  int SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList(
      BitCounting counting = BitCounting::Fastest);
  int SearchLokalMaximaOfDistance6AndCreateButtonCompList(
      BitCounting counting = BitCounting::Fastest);
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDist, double radius);
  int CheckIfThereIsInTheRNeigbourHoodABiggerDistance(Compartment* c, double radius);

  // Thinning (Thinning.cpp).
  // counting: how grid ranks are counted while thinning (the result is the same).
  int extractSkeleton2(BitCounting counting = BitCounting::Fastest);
  int extractSkeleton();

  // Walk to the body and neuron-structure creation (WalkToBody.cpp).
  int WalkFromButtonsToBodyAndCreateNeuronStructure();
  int ResetNrOfPassingThroughAndBifurcationFlag();

  // Terminations by hand (Marks.cpp): the caller owns the marks made.
  int createMarkList(std::list<Mark*>& marks);
  int AddMark(Mark& mark);
  int DeleteMark(int compartmentId);
  int updateButtonCompListWithMarkList(std::list<Mark*>& marks);

  // Takes c out of the shell list it stands in, before c is destroyed.
  void RemoveFromShellList(Compartment* c);

#ifndef NEURO_IMAGE_PATH
  // Block filter: diffuses every compartment of this list as one block of
  // the cube, in parallel; the cube holds the filtered image afterwards.
  // Defined with the diffusion code (diffusion/BlockFilter.cpp), so this
  // library does not depend on it.
  int filter(FilterOptions& options);

  // Shell model and cell-body detection (ShellModel.cpp; the termination
  // search in Terminations.cpp). The labelling and the detection return 1,
  // changing nothing, without the shell distances or the labels they need.
  int CalcualteAndSetDistancesFromBodyCompartment_shellModel();
  int shelModelDistance(int kind);
  int arrangeList();
  int CalcualteAndSetIndex_shellModel();
  std::list<Compartment*> SetNeighbourShellIndex(std::list<Compartment*> work, int shell);
  int SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  // The two arguments are not used.
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(double, double);
  int DetectCellbody(std::list<Vector<double>>* points, double percent);

  // Diagnostic writers (ListDiagnostics.cpp). A null path writes to
  // standard output; 0, or 1 when the file cannot be opened or written.
  int writeDX(const char* path);
  int writePelixA(const char* path);
  // One PPM per compartment, named prefix + "Level:" level "Element:" m ".ppm".
  int writeSlicesPPM(const char* prefix, int slice, int axis);
  int writeToDataCube(DataCube* out);
  int writeButtonCompListToDataCube(DataCube* out);
  // Thinning patterns of the compartments with fewer than two neighbours,
  // as PELIXA files under tmp/, with their dumps on standard output.
  int TestOutPut();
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
