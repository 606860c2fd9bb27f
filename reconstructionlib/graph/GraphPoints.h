#ifndef RECONSTRUCTIONLIB_GRAPHPOINTS_H
#define RECONSTRUCTIONLIB_GRAPHPOINTS_H

#include <vector>

#include "reconstructionlib/graph/Structure.h"

class Compartment;

// One point of a structure with its radius.
struct GraphPoint
{
  double x, y, z;
  double radius;
};

// Physical: box centres times the spacing of the structure's end
// compartment (the HOC text, the OpenDX line model). Voxel: box centres in
// voxel units (the rasterization).
enum class PointUnits
{
  Physical,
  Voxel
};

// The compartment at the structure's far end: its own, for a dendrite its
// distal link's; null when there is none.
Compartment* EndCompartmentOf(const Structure& s);

// The points every writer of the graph puts out for s, proximal end first:
// a dendrite or branch has one per compartment of its path, written
// backwards, with the radius at the same position counted from the end of
// its radii, then one for its end compartment with the last radius; the
// cell body has the centre of its box's bottom face and its box centre, each
// with the inscribed-ball radius of the body compartment (threshold 0.05),
// measured anew; a plain structure has none. False, with no points, when
// the structure lacks what its points need: an end compartment, a
// compartment of its path, or a radius per point.
bool StructurePoints(const Structure& s, PointUnits units, std::vector<GraphPoint>& points);

#endif
