#ifndef RECONSTRUCTIONLIB_COMPARTMENT_H
#define RECONSTRUCTIONLIB_COMPARTMENT_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <ostream>
#include <string>

#include "foundation/cube/Volume.h"
#include "reconstructionlib/compartment/CompartmentAside.h"
#include "reconstructionlib/compartment/CompartmentBox.h"
#include "reconstructionlib/compartment/ConnectionStore.h"
#include "reconstructionlib/compartment/ShellPlace.h"
#include "reconstructionlib/compartment/SparseList.h"
#include "reconstructionlib/compartment/VoxelSource.h"

class Compartment;
class Link;
class Structure;

// Flag bits of Compartment::flags.
enum CompartmentFlags
{
  STRUCTUREONMYSURFACE = 0x1,
  SINGLE = 0x2,
  LOCKED = 0x4,
  BOUNDARYCOMP = 0x8,
  BODY = 0x10,
  ENDPOINT = 0x20,
  SKELETONCOMP = 0x40,
  BIFURCATION = 0x80,
  NOTCONNECTED = 0x100,
  CELLBODYCOMP = 0x200
};

// One typed connection between two compartments. It exists at both ends: in
// the connections of `from` and in the reverse connections of `to`.
struct Connection
{
  short kind;
  Compartment* from;
  Compartment* to;
};

bool operator==(const Connection& a, const Connection& b);
int isKindEqual(const Connection& c, short k);
std::ostream& operator<<(std::ostream& os, const Connection& c);

// Text of a connection kind ("%d=" and its name) and of a flag word.
int cleartext(int kind, std::string& text);
int cleartextFlag(int flags, std::string& text);

// The volume part of a compartment. The tracer's millions of voxel
// compartments keep theirs compact (CompartmentBox, which also names the
// image); the filter's few block compartments keep a full Volume (2-D boxes
// among them) and a pointer to their cube.
#ifdef NEURO_IMAGE_PATH
using CompartmentVolume = CompartmentBox;
#else
using CompartmentVolume = Volume;
#endif

// An axis-aligned box of voxels of the volume, the node of the compartment
// graph: octree father and sons, up to 26 neighbours, and the state the
// reconstruction writes (distance from the body, flags, downhill paths, the
// neuron-graph objects built on it).
class Compartment : public CompartmentVolume
{
public:
  static int IDCounter;
  // Distance of a compartment that no transform has reached: above every
  // distance a transform can give, however far a compartment lies.
  static constexpr int Unreached = std::numeric_limits<int>::max();
  // The text by which dumps name that distance.
  static constexpr int UnreachedText = 30000;

#ifndef NEURO_IMAGE_PATH
  // The voxel volume the box lies in (not owned), and the level and octree
  // position the compartment was made with. On the image path the box holds
  // them in its shape (CompartmentBox::image, level, positionInFather).
  DataCube* cube;
  short level;
  short positionInFather;
#endif
  // Fields ordered so that the object packs tightly: one per voxel.
  int id;
  int distance;
  int flags;
  int nrOfNeighbours;
  // Registry handle by which connection records name this compartment.
  std::uint32_t Handle() const { return CompartmentRegistry::HandleOf(this); }
  // Shell distance and piece label of the shell model; the tracer keeps no
  // shell model, and its compartments no bytes for one.
#ifdef NEURO_IMAGE_PATH
  [[no_unique_address]] NoShellPlace shell;
#else
  ShellPlace shell;
#endif
  // Front = newest record; see ConnectionStore.
  ConnectionStore<true> connections;
  ConnectionStore<false> reverseConnections;

  // Walk state kept aside (see CompartmentAside): the paths through this
  // compartment and their count, its branch marks, and the neuron-graph
  // objects built on it.
  int GetNrOfPassingThrough() const
  {
    const CompartmentAside* a = CompartmentAsides::Find(this);
    return a ? a->nrOfPassingThrough : 0;
  }
  int GetNrOfBifurcation() const
  {
    const CompartmentAside* a = CompartmentAsides::Find(this);
    return a ? a->nrOfBifurcation : 0;
  }
  // Clears both counts.
  void ResetPassingThroughCounts();
  void AddBifurcation() { ++CompartmentAsides::Get(this).nrOfBifurcation; }
  const SparseList<Compartment*>& PassingThrough() const;
  Link* GetLink() const
  {
    const CompartmentAside* a = CompartmentAsides::Find(this);
    return a ? a->link : nullptr;
  }
  void SetLink(Link* l);
  Structure* GetStructure() const
  {
    const CompartmentAside* a = CompartmentAsides::Find(this);
    return a ? a->structure : nullptr;
  }
  void SetStructure(Structure* s);

  Compartment(const VoxelSourceHandle& source, int level, const Vector<int>& start,
              const Vector<int>& size, Compartment* father, int positionInFather);
  ~Compartment();
  Compartment(const Compartment&) = delete;
  Compartment& operator=(const Compartment&) = delete;
  // Compartments made by new live in slots of the pool (CompartmentPool);
  // new throws std::bad_alloc when memory ran out, as the global one does.
  static void* operator new(std::size_t bytes);
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void*, void*) noexcept {}

  // Connections (0 success, 1 refused).
  int SetNeigbour(Compartment* n, int kind);
  // SetNeigbour's record in this compartment's own connections alone; the
  // caller adds n's reverse record (addToReverseConnectionList).
  int SetOwnNeigbourRecord(Compartment* n, int kind);
  // True while the own records read the voxel grid and the reverse records
  // mirror them: a voxel of the finest level then takes all its neighbour
  // records at once (SetVoxelNeigboursAtOnce).
  bool TakesVoxelNeigboursAtOnce() const
  {
    return connections.GridOfRecords() != 0xFFFFFFFFu &&
           reverseConnections.PartnersAreOwnersPartners();
  }
  // On a compartment without records that TakesVoxelNeigboursAtOnce: its own
  // records to the grid's voxels one step of these kinds away (bit k for
  // kind k), and their reverse records to it, exactly as SetOwnNeigbourRecord
  // in ascending kind order and each neighbour's addToReverseConnectionList
  // in voxel order leave them, provided every such neighbour records this
  // compartment likewise. False, and nothing changed, otherwise.
  bool SetVoxelNeigboursAtOnce(std::uint64_t kinds);
  int SetSon(Compartment* son, int kind);
  int addToConnectionList(short kind, Compartment* to);
  int addToConnectionList(Connection& c);
  int addToReverseConnectionList(Connection& c);
  int deleteFromConnectionList(Connection& c);
  int deleteFromReverseConnectionList(Connection& c);
  Compartment* GetConnection(short kind) const { return connections.NewestOfKind(kind); }

  // Octree neighbourhood and classification.
  int FindAndSetMyNeigbours6();
  int FindAndSetMyNeigbours27();
  Compartment* GetNeigbourThrouhPositionIdentifier(int kind, int son);
  Compartment* NeigbourOfNeigbour(short a, short b) const;
  Compartment* NeigbourOfNeigbourOfNeigbour(short a, short b, short c) const;
  int isTheDistanceFromASecondOrderNeigbourBigger() const;
  int isTheDistanceFromAThirdNeigbourBigger() const;
  int AmIABoundaryComp(short n);
  int AmIABoundaryComp() { return AmIABoundaryComp(6); }
  int AmIASingleOrDoIHaveNeigbours();
  int IsThereStructureOnMySurface(double threshold);
  int IsPointInCompartment(Vector<int> p) const;
  int IsPointInCompartment(int x, int y, int z) const;

  // Box-relative voxel access. Out of range: a message on standard error and
  // the value of the box's start voxel.
  VoxelReference operator()(int x, int y, int z);
#ifndef NEURO_IMAGE_PATH
  float& operator()(int x, int y);
#endif
  VoxelReference operator[](Vector<int> p) { return (*this)(p[1], p[2], p[3]); }

  // Downhill marches over the distance field.
  Compartment* MarchToNext(int mask, std::list<Compartment*>& path);
  Compartment* MarchToNext6(int mask, std::list<Compartment*>& path);
  Compartment* MarchtToNextAndMeasureDistance(int mask, int& sum);
  int MarchToAndAddPassingThroughs(Compartment* target);
  int MarchTo6(Compartment* target);
  int MarchToCalcNrOfPasingThrouhAndDetectBifurations(Compartment* target);
  int addPassingThrough(Compartment* start);

  // Inscribed-ball radius.
  double CalculateRadius(double threshold, int method);
  double BigestBallAroundBeginningWithSmallBall(double threshold);
  double BigestBallAroundBeginningWithHugeBall(double threshold);

  // Diagnostics and shell indices.
  int SetShellIndex(std::list<int> indices);
#ifndef NEURO_IMAGE_PATH
  std::list<int> GetShellIndex() const;
  void AddShellIndex(int index);
  int writeToDataCube(DataCube* out) const;
  int writeSlicePPM(const char* name, int slice, int axis);
  int writePPM2D(const char* name);
#endif

  // Value of an absolute voxel, widened to double; 0 outside the volume
  // (on the image path with the out-of-range message of OldDataCubeAccess).
  double VoxelValue(long x, long y, long z);
  // Physical length of a voxel offset with this compartment's spacing.
  double OffsetLength(double a, double b, double c) const;

#ifdef NEURO_IMAGE_PATH
  unsigned int OldDataCubeAccess(unsigned int x, unsigned int y, unsigned int z);
  float OldDCNorm(float a, float b, float c) const;
#endif
};

static_assert(ShellPlace::NoDistance == Compartment::Unreached,
              "one marker for distances no transform reached");

std::ostream& operator<<(std::ostream& os, const Compartment& c);

#endif
