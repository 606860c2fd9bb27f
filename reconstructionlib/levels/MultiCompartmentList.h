#ifndef RECONSTRUCTIONLIB_MULTICOMPARTMENTLIST_H
#define RECONSTRUCTIONLIB_MULTICOMPARTMENTLIST_H

#include <cstdint>
#include <list>
#include <ostream>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/levels/ProgressCallback.h"
#include "reconstructionlib/compartment/VoxelSource.h"

class FilterOptions;
class Mark;
class Structure;

// The entry object of the reconstruction library: a voxel volume and a stack
// of levels. Level 1 (front of `levels`) is one compartment covering the
// volume; each further level refines the finest one (the back) as an octree
// or is built from scratch with one compartment per foreground voxel. The
// reconstruction steps are forwarded to the finest level.
class MultiCompartmentList
{
public:
  ProgressCallback callback;
#ifdef NEURO_IMAGE_PATH
  InputImagePointer image;
#else
  DataCube* cube;
#endif
  std::list<CompartmentList*> levels;
  int level;
  int maxlevel;
  Compartment* bodyCompartment;

  MultiCompartmentList(VoxelSourceHandle source, ProgressCallback callback);
  explicit MultiCompartmentList(VoxelSourceHandle source);
  ~MultiCompartmentList();
  MultiCompartmentList(const MultiCompartmentList&) = delete;
  MultiCompartmentList& operator=(const MultiCompartmentList&) = delete;

  // Octree refinement. createNextLevelSmart returns the longest edge of the
  // first compartment of the new level, or -1 when no level was added
  // ("List is empty!", "Coarse List is empty!"): an edge may be 0 or 1.
  int createNextLevelSmart();
  int createNextLevel();
  // The sons come in a malloc'ed array the caller releases with free.
  int splitCompartment(Compartment* c, Compartment*** sons, int& n);
  int splitCompartment2D(Compartment* c, Compartment*** sons, int& n);
  int splitCompartment3D(Compartment* c, Compartment*** sons, int& n);
  int singleChildCompartment(Compartment* c, Compartment** son);
  int MinCompartmentSize();

  // The voxel level and the body placement.
  int createFinestCompartmentListFromScratch();
#ifdef NEURO_IMAGE_PATH
  unsigned int OldDataCubeAccess(int x, int y, int z);
  Compartment* DirektAcessCompartment(Compartment** table, unsigned int x, unsigned int y,
                                      unsigned int z, short ox, short oy, short oz);
  Compartment* DirectNeigbourAccess(Compartment** table, unsigned int x, unsigned int y,
                                    unsigned int z, int kind);
#else
  int createFinestCompartmentListFromScratchUsingLists();
  Compartment* DirectNeigbourAccess(Compartment** table, long x, long y, long z, int kind);
  Compartment* DirektAcessCompartment(Compartment** table, long x, long y, long z, long dx,
                                      long dy, long dz);
  // rows[z][y]: the compartments of voxel row (y, z) in increasing x.
  Compartment* DirectNeigbourAccessWithList(std::list<Compartment*>** rows, long x, long y,
                                            long z, int kind);
  Compartment* DirektAcessCompartmentWithList(std::list<Compartment*>** rows, long x, long y,
                                              long z, long dx, long dy, long dz);
#endif
  int SetBodyDirectFromFinestList(Vector<int> position);
  Compartment* FindFinestCompartmentSurroundingInFinestList(Vector<int> position);
  int SetBody(Vector<int> position);
  Compartment* FindFinestCompartmentSurrounding(Vector<int> position);
  Compartment* FindFinestCompartmentSurrounding(Compartment* c, Vector<int> position);

  // Forwarders to the finest level.
  Structure* GetCellBody();
  int MarkBoundaryCompartments();
  int SetNeigbour27();
  int CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  int CalcualteAndSetDistancesFromBodyCompartment27();
  int CalcualteAndSetDistancesFromBodyCompartment();
  int SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  int SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  int SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(double minDist, double radius);
  int ExtractSkeleton();
  int ExtractSkeleton2();
  int WalkFromButtonsToBodyAndCreateNeuronStructure();
  int AddMark(Mark& mark);
  int DeleteMark(int compartmentId);
  int createMarkList(std::list<Mark*>& marks);
  int DeleteNonConnectedFromFinestList();
  int ReduceFinestList(double threshold);
#ifndef NEURO_IMAGE_PATH
  // The block filter of the finest level (defined in diffusion/BlockFilter.cpp).
  int filter(FilterOptions& options);

  // Shell distances, then the labels; 1 without a body.
  int CalcualteAndSetDistancesFromBodyCompartment_ShellModel();
  int SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  int CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(double minDist,
                                                                            double radius);
  // The finest list's result: 1 without the labelled shells or without points.
  int DetectCellbody(std::list<Vector<double>>* points, double percent);
  int writeTestOutPut();
  int writeToDataCube(DataCube* out);
  int writeButtonCompListToDataCube(DataCube* out);
  // The int is not used; the result is that of the finest list's writer.
  int writeDX(int unused, const char* path);
  int writePelixA(int unused, const char* path);
  // Writes level 1 only: 1 for any other level.
  int writeSlicesPPM(int level, const char* prefix, int slice, int axis);
#endif

private:
  const VoxelSourceHandle& Source() const
  {
#ifdef NEURO_IMAGE_PATH
    return image;
#else
    return cube;
#endif
  }
  // Voxels per axis of the volume.
  void Extent(std::int64_t& nx, std::int64_t& ny, std::int64_t& nz) const;
  // foreground[x + nx * y] = 1 for the foreground voxels of slice z.
  void ReadForegroundSlice(std::int64_t z, std::vector<unsigned char>& foreground) const;
  // Level 1: one compartment covering the volume.
  void CreateRootLevel();
  int CreateNextLevel(bool smart, bool wire);
};

std::ostream& operator<<(std::ostream& os, const MultiCompartmentList& m);

#endif
