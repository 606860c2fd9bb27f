#ifndef RECONSTRUCTIONLIB_STRUCTURE_H
#define RECONSTRUCTIONLIB_STRUCTURE_H

#include <iosfwd>
#include <list>

#include "foundation/containers/BlaVector.h"

class Compartment;
class Link;

// A piece of the neuron graph: the cell body, a dendrite between two links or
// a terminal branch. Structures are created with new and live until the
// process ends; the graph is reached from the cell body through distalLink.
class Structure
{
public:
  char name[40];  // at most 39 characters and the terminator
  int id;
  int type;  // 0 plain, 1 Cellbody, 2 Dendrite, 3 Button
  int nseg;  // segment count of a loaded HOC section, 0 otherwise
  Link* proximalLink;
  Link* distalLink;
  Compartment* compartment;
  std::list<Compartment*> geometricComps;  // path in march order, far end first
  std::list<double> radii;                 // one per geometric compartment, then compartment
  // Loaded pt3dadd points: x, y, z, fourth number. bla::Vector by name in
  // every build, so that the layout of this class (which the morphology
  // loader hands to its host) does not depend on the host's definitions.
  std::list<bla::Vector<double>> points;

  // Shared by all kinds; never reset, so ids keep rising across graphs.
  static int IDCounter;

  Structure();
  ~Structure();

  // Copies at most 39 characters of text; a longer text is cut.
  int SetName(const char* text);
  int IsThisMyName(const char* text) const;
  int SetProximalLink(Link* link);
  int SetDistalLink(Link* link);
  int SetCompartment(Compartment* c);
  int SetGeometricComps(std::list<Compartment*> comps);
  int addPoint3D(const bla::Vector<double>& point);
  int measureRadii(double threshold);
};

class Cellbody : public Structure
{
public:
  Cellbody();
};

class Dendrite : public Structure
{
public:
  Dendrite();
};

class Button : public Structure
{
public:
  Button();
};

// HOC text of the structure and everything beyond its distal link.
std::ostream& operator<<(std::ostream& os, const Structure& s);

#endif
