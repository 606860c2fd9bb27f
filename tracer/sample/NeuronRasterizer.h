#ifndef TRACER_SAMPLE_NEURONRASTERIZER_H
#define TRACER_SAMPLE_NEURONRASTERIZER_H

#include <array>
#include <cstdint>
#include <string>

#include <itkImage.h>

#include "tracer/sample/SwcMorphology.h"

struct MicrometrePoint
{
  double x, y, z;
};

// Draws balls and tubes, given in micrometres, as foreground 255 into a
// stack of background 0. Voxel (i, j, k) is foreground when its centre
// ((i + 0.5) s, (j + 0.5) s, (k + 0.5) s) lies inside a shape (s the
// spacing): the same point the tracer writes for a one-voxel compartment, so
// traced coordinates compare directly with the drawn ones. Voxels of 32 bits,
// or of 8 bits for stacks too large to hold at 32.
template <class Pixel>
class BasicNeuronRasterizer
{
public:
  using ImageType = itk::Image<Pixel, 3>;
  static constexpr Pixel Foreground = 255;

  BasicNeuronRasterizer(int sizeX, int sizeY, int sizeZ, double spacing = 0.36);

  void AddBall(const MicrometrePoint& centre, double radius);
  // A tube whose radius runs linearly from ra at a to rb at b, closed by
  // round caps.
  void AddTube(const MicrometrePoint& a, double ra, const MicrometrePoint& b, double rb);
  // Draws the points of the given types: every root as a ball, every point
  // with a parent of a drawn type as a tube from the parent; radii below
  // minRadiusInVoxels voxels are raised to it.
  void AddMorphology(const SwcMorphology& morphology, const std::vector<int>& types,
                     double minRadiusInVoxels);

  typename ImageType::Pointer Image() const { return image; }
  std::int64_t ForegroundCount() const;
  // The voxel whose box holds the point (may lie outside the stack).
  std::array<int, 3> VoxelOf(const MicrometrePoint& p) const;
  double Spacing() const { return spacing; }

private:
  typename ImageType::Pointer image;
  std::array<std::int64_t, 3> size;
  double spacing;
};

using NeuronRasterizer = BasicNeuronRasterizer<unsigned int>;
using ByteNeuronRasterizer = BasicNeuronRasterizer<unsigned char>;

#endif
