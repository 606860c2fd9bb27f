// NEURON HOC morphology statements of the neuron graph.

#include "reconstructionlib/graph/HocWriter.h"

#include <iostream>
#include <vector>

#include "reconstructionlib/graph/GraphPoints.h"

namespace {

// The same codes the subclasses of Structure store in type.
const int kCellbody = 1;
const int kDendrite = 2;
const int kButton = 3;

// NEURON reads the fourth number of pt3dadd as a diameter.
void WritePoints(std::ostream& os, const std::vector<GraphPoint>& points)
{
  // The radius is doubled for the diameter pt3dadd expects.
  for (const GraphPoint& p : points)
    os << "{pt3dadd(" << p.x << ", " << p.y << ", " << p.z << ", " << 2.0 * p.radius << ")}\n";
}

int Skip()
{
  std::cerr << "Error no CELLBODY but proximal=0" << std::endl;
  return 1;
}

void WriteBranch(std::ostream& os, const Structure& s, const Structure& proximal,
                 const std::vector<GraphPoint>& points)
{
  // Sections are named by structure id, so two structures with one id would write the same
  // section.
  const int i = s.id;
  os << "{create Dendrite" << i << "}\n";
  // The branch's 0 end is attached to the 1 end of its proximal section.
  if (proximal.type == kCellbody && s.type == kDendrite)
    os << "{connect Dendrite" << i << "(0), Cellbody(1)}\n";
  else if (proximal.type == kCellbody && s.type == kButton)
    os << "{connect  Dendrite" << i << "(0), Cellbody(1)}\n\n";
  else
    os << "{connect Dendrite" << i << "(0), Dendrite" << proximal.id << "(1)}\n";
  os << "{access Dendrite" << i << "}\n";
  // One segment per point.
  os << "{nseg=" << points.size() << "}\n";
  os << "{pt3dclear()}\n";
  WritePoints(os, points);
  os << "\n";
}

void WriteCellbody(std::ostream& os, const std::vector<GraphPoint>& points)
{
  // Two segments, matching the body's two points.
  os << "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n";
  WritePoints(os, points);
}

}  // namespace

int WriteNeuronGraph(std::ostream& os, const Structure& s)
{
  const Structure* proximal = nullptr;
  // The proximal structure is checked here, before WriteBranch dereferences it.
  if (s.type != kCellbody) {
    if (s.proximalLink != nullptr)
      proximal = s.proximalLink->proximalStructure;
    if (proximal == nullptr)
      return Skip();
  }
  std::vector<GraphPoint> points;
  if (!StructurePoints(s, PointUnits::Physical, points))
    return Skip();

  // A plain structure writes no section, yet its distal link is still followed.
  if (s.type == kDendrite || s.type == kButton)
    WriteBranch(os, s, *proximal, points);
  else if (s.type == kCellbody)
    WriteCellbody(os, points);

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
  // The skip count is dropped; the stream operators give only the text.
  WriteNeuronGraph(os, s);
  return os;
}

std::ostream& operator<<(std::ostream& os, const Link& l)
{
  WriteNeuronGraph(os, l);
  return os;
}
