#ifndef HOCLOADER_CELLLOADER_H
#define HOCLOADER_CELLLOADER_H

#include <list>

#include "foundation/containers/BlaVector.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

// Rebuilds the neuron graph from a HOC morphology file, statement by
// statement through the host's tokenizer (HocTokenizer.h). A loader
// accumulates: a second file appends to the same lists. Structures and links
// are created with new and never freed; the host reaches them through the
// two lists.
class CellLoader
{
public:
  float d1, d2, d3;  // HOC variables of those names, 0 until a file sets them
  bool verbose;      // report every step on standard output
  std::list<Link*> links;            // in creation order
  std::list<Structure*> structures;  // in file order
  Link* activeLink;
  Structure* activeStructure;  // target of "nseg=" and "pt3dadd"
  Structure* cellbody;

  CellLoader();

  // 0 after the whole file; 1 when it cannot be opened; -1 on a read error,
  // a section name of no structure, a point without an active section or a
  // segment count outside the int range.
  int LoadHocFile(const char* path);

  Link* SearchLinkByName(const char* name);
  int SetActiveLink(const char* name);
  Structure* SearchStructureByName(const char* name);
  int SetActivStructure(const char* name);
  int ClearStructure(const char* name);
  Link* CreateLink(const char* name, Structure* proximal);
  int CreateStructure(const char* name, int type);
  int ConnectStructures(const char* name1, double value1, const char* name2, double value2);
  int AddPoint3D(double x, double y, double z, double d);

  // First point of the cell body; (0, 0, 0) without a cell body or point.
  // The loader's interface names bla::Vector, whatever the host defines.
  bla::Vector<double> GetCellbodyPosition();
  // Largest distance of any point from the cell-body position, in single
  // precision; 0 without a cell body or point.
  double MaximumDistanceFromCellbody();
  int WriteHocFile(const char* path);

private:
  class NameIndex;

  // Joins two sections found by name: the one with the larger number is the
  // parent. With an index, the parent's link is looked up (and recorded) there.
  int ConnectFound(Structure* s1, double value1, Structure* s2, double value2, NameIndex* index);
};

#endif
