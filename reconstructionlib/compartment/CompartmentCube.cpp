/*
 * Turns coordinates inside a compartment's box into reads of the voxel cube it is bound to, and
 * also gives cube-wide voxel values and spacing-scaled lengths. The binding below stores size,
 * level, position, cube handle, dimension and spacing in the compartment, and it must run before
 * any access. The accessors then add the box's start to the local coordinates.
 */
#include <cmath>
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/CompartmentVoxelSource.h"

void BindCompartmentToVoxelSource(Compartment& c, const VoxelSourceHandle& source,
                                  const Vector<int>& size, int level, int positionInFather)
{
  c.size = size;
  c.level = static_cast<short>(level);
  c.positionInFather = static_cast<short>(positionInFather);
  c.cube = source;
  c.dim = source->dim;
  c.spacing = source->spacing;
}

float& Compartment::operator()(int x, int y, int z)
{
  // A 2-D box is the single plane z = 0.
  const bool flat = dim == 2;
  const int sz = flat ? 1 : size[3];
  // For a box starting at (10,20,5), local (2,3,1) reads cube voxel (12,23,6). The check uses the
  // box's size, not the cube's.
  if (x >= 0 && x < size[1] && y >= 0 && y < size[2] && z >= 0 && z < sz)
  {
    if (flat)
      return (*cube)(start[1] + x, start[2] + y);
    return (*cube)(start[1] + x, start[2] + y, start[3] + z);
  }
  std::cerr << "Access without a valid range!" << std::endl;
  std::cerr << "x,y,z=" << x << "," << y << "," << z << std::endl;
  std::cerr << "Size" << std::endl;
  for (int i = 1; i <= dim; ++i)
    std::cerr << i << ":" << size[i] << std::endl;
  std::cerr << std::endl;
  // The caller gets the start voxel's value, but no handle on the start
  // voxel itself: a write through the answer must not change the cube.
  thread_local float startVoxelCopy;
  startVoxelCopy = flat ? (*cube)(start[1], start[2]) : (*cube)(start[1], start[2], start[3]);
  return startVoxelCopy;
}

float& Compartment::operator()(int x, int y)
{
  return (*cube)(start[1] + x, start[2] + y);
}

// Takes coordinates in the whole cube, not in the box, and answers 0 outside it. A 2-D cube has a
// value only at z = 0.
double Compartment::VoxelValue(long x, long y, long z)
{
  const int nx = cube->size[1];
  const int ny = cube->size[2];
  if (x < 0 || x >= nx || y < 0 || y >= ny)
    return 0.0;
  if (cube->dim == 2)
    return z == 0 ? static_cast<double>((*cube)(static_cast<int>(x), static_cast<int>(y))) : 0.0;
  if (z < 0 || z >= cube->size[3])
    return 0.0;
  return static_cast<double>(
      cube->GetData(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)));
}

double Compartment::OffsetLength(double a, double b, double c) const
{
  if (cube->dim == 3)
    return cube->DCNorm(a, b, c);
  // A 2-D cube has no third spacing.
  const double x = a * spacing[1];
  const double y = b * spacing[2];
  return std::sqrt(x * x + y * y);
}
