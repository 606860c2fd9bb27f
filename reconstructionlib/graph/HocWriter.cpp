// NEURON HOC morphology statements of the neuron graph.

#include "reconstructionlib/graph/HocWriter.h"

#include <iostream>
#include <iterator>

#include "reconstructionlib/compartment/Compartment.h"

namespace {

const int kCellbody = 1;
const int kDendrite = 2;
const int kButton = 3;

// The cell body's point radius is measured with this threshold, not taken
// from the radii list.
const double kCellbodyThreshold = 0.05;

// Box centre of a compartment in physical units, with the spacing of the
// structure's end compartment.
struct Point
{
  double x, y, z;
};

Point CentreOf(const Compartment& g, const Vector<double>& spacing)
{
  return {(g.start.data[1] + 0.5 * g.size.data[1]) * spacing.data[1],
          (g.start.data[2] + 0.5 * g.size.data[2]) * spacing.data[2],
          (g.start.data[3] + 0.5 * g.size.data[3]) * spacing.data[3]};
}

// NEURON reads the fourth number of pt3dadd as a diameter.
void WritePoint(std::ostream& os, double x, double y, double z, double radius)
{
  os << "{pt3dadd(" << x << ", " << y << ", " << z << ", " << 2.0 * radius << ")}\n";
}

int Skip()
{
  std::cerr << "Error no CELLBODY but proximal=0" << std::endl;
  return 1;
}

// What the statements of s need: its end compartment, the compartments of
// its path and, for a dendrite or branch, one radius per point.
bool CanBeWritten(const Structure& s, const Compartment* end)
{
  if (s.type != kCellbody && s.type != kDendrite && s.type != kButton)
    return true;
  if (end == nullptr)
    return false;
  if (s.type == kCellbody)
    return true;
  for (const Compartment* g : s.geometricComps)
    if (g == nullptr)
      return false;
  return s.radii.size() >= s.geometricComps.size() + 1;
}

void WriteBranch(std::ostream& os, const Structure& s, const Structure& proximal,
                 const Compartment& end, int nseg)
{
  const int i = s.id;
  os << "{create Dendrite" << i << "}\n";
  if (proximal.type == kCellbody && s.type == kDendrite)
    os << "{connect Dendrite" << i << "(0), Cellbody(1)}\n";
  else if (proximal.type == kCellbody && s.type == kButton)
    os << "{connect  Dendrite" << i << "(0), Cellbody(1)}\n\n";
  else
    os << "{connect Dendrite" << i << "(0), Dendrite" << proximal.id << "(1)}\n";
  os << "{access Dendrite" << i << "}\n";
  os << "{nseg=" << nseg << "}\n";
  os << "{pt3dclear()}\n";

  // Proximal end first: the path is held from the far end towards the body.
  // Its radii pair with it counted from the end, before the end's own radius.
  const Vector<double>& spacing = end.spacing;
  auto radius = std::next(s.radii.rbegin());
  for (auto g = s.geometricComps.rbegin(); g != s.geometricComps.rend(); ++g, ++radius) {
    const Point p = CentreOf(**g, spacing);
    WritePoint(os, p.x, p.y, p.z, *radius);
  }
  const Point p = CentreOf(end, spacing);
  WritePoint(os, p.x, p.y, p.z, s.radii.back());
  os << "\n";
}

void WriteCellbody(std::ostream& os, Compartment& c)
{
  const Vector<double>& spacing = c.spacing;
  const Point p = CentreOf(c, spacing);
  const double r1 = c.CalculateRadius(kCellbodyThreshold, 1);
  os << "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n";
  // The first point lies on the box face of smallest z.
  WritePoint(os, p.x, p.y, c.start.data[3] * spacing.data[3], r1);
  const double r2 = c.CalculateRadius(kCellbodyThreshold, 1);
  WritePoint(os, p.x, p.y, p.z, r2);
}

}  // namespace

int WriteNeuronGraph(std::ostream& os, const Structure& s)
{
  Compartment* end = s.compartment;
  int nseg = 1;
  const Structure* proximal = nullptr;
  if (s.type != kCellbody) {
    if (s.proximalLink != nullptr)
      proximal = s.proximalLink->proximalStructure;
    if (proximal == nullptr)
      return Skip();
    nseg = 1 + static_cast<int>(s.geometricComps.size());
    if (s.type == kDendrite)
      end = s.distalLink != nullptr ? s.distalLink->compartment : nullptr;
  }
  if (!CanBeWritten(s, end))
    return Skip();

  if (s.type == kDendrite || s.type == kButton)
    WriteBranch(os, s, *proximal, *end, nseg);
  else if (s.type == kCellbody)
    WriteCellbody(os, *end);

  if (s.distalLink != nullptr)
    return WriteNeuronGraph(os, *s.distalLink);
  return 0;
}

int WriteNeuronGraph(std::ostream& os, const Link& l)
{
  int skipped = 0;
  for (const Structure* s : l.distalStructures)
    skipped += s != nullptr ? WriteNeuronGraph(os, *s) : Skip();
  return skipped;
}

std::ostream& operator<<(std::ostream& os, const Structure& s)
{
  WriteNeuronGraph(os, s);
  return os;
}

std::ostream& operator<<(std::ostream& os, const Link& l)
{
  WriteNeuronGraph(os, l);
  return os;
}
