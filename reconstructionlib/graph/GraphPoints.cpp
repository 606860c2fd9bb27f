#include "reconstructionlib/graph/GraphPoints.h"

#include <iterator>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/graph/Link.h"

namespace
{
const int kCellbody = 1;
const int kDendrite = 2;
const int kButton = 3;

// The cell body's radius is measured with this threshold, not taken from
// the radii list.
const double kCellbodyThreshold = 0.05;

struct Scale
{
  double x, y, z;
};

Scale ScaleOf(PointUnits units, const Compartment& end)
{
  if (units == PointUnits::Voxel)
    return {1.0, 1.0, 1.0};
  return {end.spacing[1], end.spacing[2], end.spacing[3]};
}

GraphPoint CentreOf(const Compartment& g, const Scale& s, double radius)
{
  return {(g.start[1] + 0.5 * g.size[1]) * s.x,
          (g.start[2] + 0.5 * g.size[2]) * s.y,
          (g.start[3] + 0.5 * g.size[3]) * s.z, radius};
}
} // namespace

Compartment* EndCompartmentOf(const Structure& s)
{
  if (s.type == kDendrite)
    return s.distalLink != nullptr ? s.distalLink->compartment : nullptr;
  return s.compartment;
}

bool StructurePoints(const Structure& s, PointUnits units, std::vector<GraphPoint>& points)
{
  points.clear();
  if (s.type != kCellbody && s.type != kDendrite && s.type != kButton)
    return true;
  Compartment* end = EndCompartmentOf(s);
  if (end == nullptr)
    return false;
  const Scale scale = ScaleOf(units, *end);

  if (s.type == kCellbody)
  {
    GraphPoint bottom = CentreOf(*end, scale, end->CalculateRadius(kCellbodyThreshold, 1));
    // The first point lies on the box face of smallest z.
    bottom.z = end->start[3] * scale.z;
    points.push_back(bottom);
    points.push_back(CentreOf(*end, scale, end->CalculateRadius(kCellbodyThreshold, 1)));
    return true;
  }

  for (const Compartment* g : s.geometricComps)
    if (g == nullptr)
      return false;
  if (s.radii.size() < s.geometricComps.size() + 1)
    return false;
  // The path is held from the far end towards the body; its radii pair with
  // it counted from the end, before the end's own radius.
  auto radius = std::next(s.radii.rbegin());
  for (auto g = s.geometricComps.rbegin(); g != s.geometricComps.rend(); ++g, ++radius)
    points.push_back(CentreOf(**g, scale, *radius));
  points.push_back(CentreOf(*end, scale, s.radii.back()));
  return true;
}
