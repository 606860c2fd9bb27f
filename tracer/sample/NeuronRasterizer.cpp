/*
 * Draws into a zero-filled ITK image by testing every voxel centre inside a bounding box against a
 * capsule whose radius tapers linearly. A ball is a tube of zero length. AddMorphology turns roots
 * into balls and turns drawn parent–child pairs into tubes. All drawing writes straight into the
 * image buffer in x-fastest order, using the stored size and isotropic spacing. The class is
 * instantiated for 32-bit and 8-bit voxels.
 */
#include "tracer/sample/NeuronRasterizer.h"

#include <algorithm>
#include <cmath>

template <class Pixel>
BasicNeuronRasterizer<Pixel>::BasicNeuronRasterizer(int sizeX, int sizeY, int sizeZ,
                                                    double spacing)
  : size{sizeX, sizeY, sizeZ}, spacing(spacing)
{
  image = ImageType::New();
  typename ImageType::RegionType region;
  region.SetSize({{static_cast<itk::SizeValueType>(sizeX), static_cast<itk::SizeValueType>(sizeY),
                   static_cast<itk::SizeValueType>(sizeZ)}});
  image->SetRegions(region);
  // Allocate(true) zero-fills the buffer, so every voxel starts as background 0.
  image->Allocate(true);
  typename ImageType::SpacingType s;
  s.Fill(spacing);
  image->SetSpacing(s);
}

template <class Pixel>
void BasicNeuronRasterizer<Pixel>::AddBall(const MicrometrePoint& centre, double radius)
{
  // With a equal to b, length2 is 0, t stays 0, and the tube reduces to a sphere of the given
  // radius.
  AddTube(centre, radius, centre, radius);
}

template <class Pixel>
void BasicNeuronRasterizer<Pixel>::AddTube(const MicrometrePoint& a, double ra, const MicrometrePoint& b,
                               double rb)
{
  // The box uses the larger radius so it covers the whole tapered tube.
  const double r = std::max(ra, rb);
  // Voxel box that can hold the tube, clamped to the stack.
  auto range = [&](double pa, double pb, std::int64_t extent, std::int64_t& lo, std::int64_t& hi) {
    // For example, a centre at 10 µm with r = 1 at spacing 0.36 gives lo = floor(24.5) = 24 and hi
    // = ceil(30.06) = 31. A box that falls outside the stack ends with lo > hi, so nothing is
    // drawn.
    lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((std::min(pa, pb) - r) / spacing - 0.5)));
    hi = std::min<std::int64_t>(extent - 1,
                                static_cast<std::int64_t>(std::ceil((std::max(pa, pb) + r) / spacing - 0.5)));
  };
  std::int64_t x0, x1, y0, y1, z0, z1;
  range(a.x, b.x, size[0], x0, x1);
  range(a.y, b.y, size[1], y0, y1);
  range(a.z, b.z, size[2], z0, z1);

  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double length2 = ux * ux + uy * uy + uz * uz;
  Pixel* buffer = image->GetBufferPointer();
  for (std::int64_t z = z0; z <= z1; ++z)
    for (std::int64_t y = y0; y <= y1; ++y)
      for (std::int64_t x = x0; x <= x1; ++x)
      {
        const double px = (x + 0.5) * spacing - a.x;
        const double py = (y + 0.5) * spacing - a.y;
        const double pz = (z + 0.5) * spacing - a.z;
        // t is the voxel centre's projection onto the segment, clamped to [0, 1] to give the
        // nearest point; the clamping is what makes the round caps.
        double t = length2 > 0.0 ? (px * ux + py * uy + pz * uz) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double rx = px - t * ux, ry = py - t * uy, rz = pz - t * uz;
        // Radius at the nearest point, interpolated from ra at t = 0 to rb at t = 1.
        const double rt = ra + t * (rb - ra);
        // Voxels are only ever set, never cleared, so the drawn shapes form a union.
        if (rx * rx + ry * ry + rz * rz <= rt * rt)
          buffer[x + size[0] * (y + size[1] * z)] = Foreground;
      }
}

template <class Pixel>
void BasicNeuronRasterizer<Pixel>::AddMorphology(const SwcMorphology& morphology,
                                     const std::vector<int>& types, double minRadiusInVoxels)
{
  // Converts the minimum radius from voxels to micrometres.
  const double minRadius = minRadiusInVoxels * spacing;
  auto drawn = [&](const SwcPoint& p) {
    return std::find(types.begin(), types.end(), p.type) != types.end();
  };
  const auto& points = morphology.Points();
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    const SwcPoint& p = points[i];
    if (!drawn(p))
      continue;
    const double rp = std::max(p.radius, minRadius);
    const int parent = morphology.ParentIndex(i);
    // A root, or a point whose parent's type is not drawn, becomes a ball.
    if (parent < 0 || !drawn(points[static_cast<std::size_t>(parent)]))
    {
      AddBall({p.x, p.y, p.z}, rp);
      continue;
    }
    const SwcPoint& q = points[static_cast<std::size_t>(parent)];
    // A neurite leaving the soma starts with its own radius, not the soma's.
    const double rq = (q.type == 1 && p.type != 1) ? rp : std::max(q.radius, minRadius);
    AddTube({q.x, q.y, q.z}, rq, {p.x, p.y, p.z}, rp);
  }
}

template <class Pixel>
std::int64_t BasicNeuronRasterizer<Pixel>::ForegroundCount() const
{
  const Pixel* buffer = image->GetBufferPointer();
  // Counts foreground voxels across the whole buffer of size[0] * size[1] * size[2] voxels.
  const std::int64_t n = size[0] * size[1] * size[2];
  return std::count(buffer, buffer + n, Foreground);
}

template <class Pixel>
std::array<int, 3> BasicNeuronRasterizer<Pixel>::VoxelOf(const MicrometrePoint& p) const
{
  // Floor also maps negative coordinates; for example, 1.0 µm / 0.36 = 2.78 gives voxel 2, and
  // -0.1 gives voxel -1.
  return {static_cast<int>(std::floor(p.x / spacing)), static_cast<int>(std::floor(p.y / spacing)),
          static_cast<int>(std::floor(p.z / spacing))};
}

// The member definitions live in this file, so only these two voxel types can be used.
template class BasicNeuronRasterizer<unsigned int>;
template class BasicNeuronRasterizer<unsigned char>;
