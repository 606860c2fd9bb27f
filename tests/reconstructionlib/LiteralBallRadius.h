#ifndef TESTS_RECONSTRUCTIONLIB_LITERALBALLRADIUS_H
#define TESTS_RECONSTRUCTIONLIB_LITERALBALLRADIUS_H

#include <algorithm>

#include "reconstructionlib/compartment/Compartment.h"

namespace literal
{
// The growing ball as defined: every ball scanned whole, dz innermost; a run
// through all 100 balls gives the last complete ball's radius. The reference
// for the library's shell-by-shell scan, on both voxel sources.
inline double WholeBallRadius(Compartment& c, double threshold)
{
  const long cx = c.start[1] + c.size[1] / 2;
  const long cy = c.start[2] + c.size[2] / 2;
  const long cz = c.start[3] + c.size[3] / 2;
  const double minHalf = 0.5 * std::min({c.spacing[1], c.spacing[2], c.spacing[3]});
  double r = 0.0;
  for (int i = 0; i < 100; ++i)
  {
    double t = r;
    for (int dx = -i; dx <= i; ++dx)
      for (int dy = -i; dy <= i; ++dy)
        for (int dz = -i; dz <= i; ++dz)
        {
          const double L = c.OffsetLength(dx, dy, dz);
          if (L * L > i * i)
            continue;
          if (c.VoxelValue(cx + dx, cy + dy, cz + dz) < threshold)
            return r;
          if (L >= t)
            t = L < 1e-10 ? minHalf : L;
        }
    r = t;
  }
  return r;
}
} // namespace literal

#endif
