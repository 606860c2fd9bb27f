/*
 * Finds the bounding box of the points of the selected types, widened by their radii, and shifts
 * the whole morphology so that the box starts at the margin. If no point has a selected type, it
 * returns zeros and moves nothing.
 */
#include "tracer/sample/StackFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::array<int, 3> FitIntoStack(SwcMorphology& morphology, const std::vector<int>& types,
                                double spacing, int marginInVoxels)
{
  double lo[3], hi[3];
  std::fill(lo, lo + 3, std::numeric_limits<double>::max());
  std::fill(hi, hi + 3, std::numeric_limits<double>::lowest());
  for (const SwcPoint& p : morphology.Points())
  {
    if (std::find(types.begin(), types.end(), p.type) == types.end())
      continue;
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a)
    {
      lo[a] = std::min(lo[a], c[a] - p.radius);
      hi[a] = std::max(hi[a], c[a] + p.radius);
    }
  }
  // The limits keep their initial values only when no point of the given types was seen.
  if (lo[0] > hi[0])
    return {0, 0, 0};
  const double margin = marginInVoxels * spacing;
  morphology.Translate(margin - lo[0], margin - lo[1], margin - lo[2]);
  std::array<int, 3> size;
  for (int a = 0; a < 3; ++a)
    size[a] = static_cast<int>(std::ceil((hi[a] - lo[a]) / spacing)) + 2 * marginInVoxels;
  return size;
}
