#ifndef FOUNDATION_CUBEAXES_H
#define FOUNDATION_CUBEAXES_H

#include <cstdint>

#include "foundation/cube/Volume.h"

// A cube's geometry on exactly three axes, for the file formats that always
// describe three: a 2-D cube is one plane (the third axis has start 0, size
// 1 and spacing 1.0), and entries a vector lacks are never read.
struct CubeAxes
{
  int start[3];
  int size[3];
  double spacing[3];

  explicit CubeAxes(const Volume& volume)
  {
    for (int axis = 0; axis < 3; ++axis) {
      const bool present = axis < volume.dim;
      start[axis] = present && axis < volume.start.length ? volume.start.data[axis + 1] : 0;
      size[axis] = present && axis < volume.size.length ? volume.size.data[axis + 1] : 1;
      spacing[axis] =
          present && axis < volume.spacing.length ? volume.spacing.data[axis + 1] : 1.0;
    }
  }

  std::int64_t VoxelCount() const
  {
    return static_cast<std::int64_t>(size[0]) * size[1] * size[2];
  }
  // Index of (x, y, z) in the cube's values, x fastest.
  std::int64_t Index(int x, int y, int z) const
  {
    return x + static_cast<std::int64_t>(size[0]) * (y + static_cast<std::int64_t>(size[1]) * z);
  }
};

#endif
