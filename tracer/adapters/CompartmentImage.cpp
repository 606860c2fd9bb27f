/*
 * Connects Compartment to the tracer's image: it binds a compartment's shape to a voxel source and
 * reads voxels either relative to the compartment's start or in absolute image coordinates.
 * Compartment vectors (size, start, spacing) are indexed 1 to 3 for x, y and z, while the image's
 * spacing and extents are indexed 0 to 2, so every method shifts the index by one. A read outside
 * the valid range is reported on standard error and returns a fallback value instead of failing.
 */
#include <cmath>
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/CompartmentVoxelSource.h"

void BindCompartmentToVoxelSource(Compartment& c, const VoxelSourceHandle& source,
                                  const Vector<int>& size, int level, int positionInFather)
{
  // One shape for the whole box: compartments are made by the million, and
  // a run of them shares one, found without building it.
  const InputImage::SpacingType& s = source->GetSpacing();
  const double spacing[3] = {s[0], s[1], s[2]};
  // A nonzero result is an existing shape entry whose source, size, spacing, dimension, level and
  // position all match; 0 means a new shape must be built.
  const std::uint32_t same = CompartmentShapes::AcquireLastIfSame(
      RawVoxelSource(source), size, spacing, 3, static_cast<short>(level),
      static_cast<short>(positionInFather));
  if (same != 0)
  {
    c.TakeShapeEntry(same);
    return;
  }
  CompartmentShape shape{size, source, Vector<double>(3), 3, static_cast<short>(level),
                         static_cast<short>(positionInFather)};
  // The shape's spacing is indexed from 1, so ITK's x spacing, spacing[0], goes into slot 1.
  shape.spacing[1] = spacing[0];
  shape.spacing[2] = spacing[1];
  shape.spacing[3] = spacing[2];
  c.SetShape(shape);
}

unsigned int Compartment::operator()(int x, int y, int z)
{
  // Coordinates are relative to the compartment: each one must lie in 0 to size - 1 on its axis,
  // and start shifts it into the image.
  if (x >= 0 && x < size[1] && y >= 0 && y < size[2] && z >= 0 && z < size[3])
    return image->At(start[1] + x, start[2] + y, start[3] + z);
  std::cerr << "Compartment::operator ()(Access without a valid range!" << std::endl;
  std::cerr << "x,y,z=" << x << "," << y << "," << z << std::endl;
  std::cerr << "Size" << std::endl;
  std::cerr << size;
  std::cerr << std::endl;
  // After the report, an out-of-range read returns the voxel at the compartment's start, not zero.
  return image->At(start[1], start[2], start[3]);
}

unsigned int Compartment::OldDataCubeAccess(unsigned int x, unsigned int y, unsigned int z)
{
  // Coordinates here are absolute. A negative int passed in wraps to a large unsigned value and
  // fails the check.
  const std::int64_t n[3] = {image->Extent(0), image->Extent(1), image->Extent(2)};
  if (x < n[0] && y < n[1] && z < n[2])
    return image->At(x, y, z);
  std::cerr << "Compartment::OldDataCubeAccess::Access without a valid range!" << std::endl;
  std::cerr << "Image Size:" << n[0] << "," << n[1] << "," << n[2] << std::endl;
  std::cerr << "x,y,z=" << x << "," << y << "," << z << std::endl;
  std::cerr << "Compartment Size" << std::endl;
  std::cerr << size;
  std::cerr << std::endl;
  // An out-of-range read counts as background 0.
  return 0;
}

float Compartment::OldDCNorm(float a, float b, float c) const
{
  // Squares in single precision, weighted sum in double, root in single.
  const float a2 = a * a;
  const float b2 = b * b;
  const float c2 = c * c;
  // The double products use the compartment's spacing; for example, a = 1, b = c = 0 at spacing
  // 0.36 gives a sum of 0.1296 and a result of 0.36.
  const double sum = a2 * spacing[1] * spacing[1] + b2 * spacing[2] * spacing[2] +
                     c2 * spacing[3] * spacing[3];
  return std::sqrt(static_cast<float>(sum));
}

double Compartment::VoxelValue(long x, long y, long z)
{
  // The radii read millions of voxels, nearly all inside: those are read
  // here at once, the others reported by OldDataCubeAccess.
  const unsigned int ux = static_cast<unsigned int>(x), uy = static_cast<unsigned int>(y),
                     uz = static_cast<unsigned int>(z);
  const InputImage* volume = image.Get();
  if (ux < volume->Extent(0) && uy < volume->Extent(1) && uz < volume->Extent(2))
    return static_cast<double>(volume->At(ux, uy, uz));
  return static_cast<double>(OldDataCubeAccess(ux, uy, uz));
}

double Compartment::OffsetLength(double a, double b, double c) const
{
  // Narrowing to float makes the result match OldDCNorm's precision exactly.
  return static_cast<double>(
      OldDCNorm(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)));
}
