#ifndef TRACER_SAMPLE_SWCMORPHOLOGY_H
#define TRACER_SAMPLE_SWCMORPHOLOGY_H

#include <string>
#include <unordered_map>
#include <vector>

// One point of an SWC morphology: micrometres, parent -1 for a root.
struct SwcPoint
{
  int id = 0;
  int type = 0; // 1 soma, 2 axon, 3 basal dendrite, 4 apical dendrite
  double x = 0.0, y = 0.0, z = 0.0;
  double radius = 0.0;
  int parent = -1;
};

// A neuron morphology as a tree of SWC points, read from a file or built in
// code (generated sample neurons and test fixtures use the same form).
class SwcMorphology
{
public:
  // Reads an SWC file; 0 on success, else 1 with a message naming the file
  // and line in error. The morphology is left empty on failure.
  int Read(const std::string& path, std::string& error);

  // Appends a point; returns its id (ids count from 1 in adding order).
  int Add(int type, double x, double y, double z, double radius, int parent);

  const std::vector<SwcPoint>& Points() const { return points; }
  // Index into Points() of the point with this id, or -1.
  int IndexOfId(int id) const;
  // Index of the parent point, or -1 for a root.
  int ParentIndex(std::size_t index) const;
  // Indices of the children of every point, by point index.
  std::vector<std::vector<int>> ChildIndices() const;

  // Moves every point by (dx, dy, dz) micrometres.
  void Translate(double dx, double dy, double dz);

private:
  int Validate(const std::string& path, std::string& error);

  std::vector<SwcPoint> points;
  std::unordered_map<int, int> indexOfId;
};

#endif
