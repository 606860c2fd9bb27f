#include "tracer/ImageInformation.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "tracer/TracerSettings.h"

namespace
{
struct ImageLayout
{
  std::int64_t sx, sy, sz;
  std::int64_t strideY, strideZ;
  unsigned int* origin; // address of voxel (0, 0, 0)
};

ImageLayout LayoutOf(const InputImagePointer& image)
{
  const auto requested = image->GetRequestedRegion().GetSize();
  const auto bufferStart = image->GetBufferedRegion().GetIndex();
  const auto* offsets = image->GetOffsetTable();
  ImageLayout l;
  l.sx = static_cast<std::int64_t>(requested[0]);
  l.sy = static_cast<std::int64_t>(requested[1]);
  l.sz = static_cast<std::int64_t>(requested[2]);
  l.strideY = static_cast<std::int64_t>(offsets[1]);
  l.strideZ = static_cast<std::int64_t>(offsets[2]);
  l.origin = image->GetBufferPointer() - (bufferStart[0] + bufferStart[1] * l.strideY +
                                          bufferStart[2] * l.strideZ);
  return l;
}
} // namespace

int DataImageInformation(InputImagePointer image)
{
  const ImageLayout l = LayoutOf(image);
  std::cout << "Data Imgae Size:" << l.sx << "," << l.sy << "," << l.sz << std::endl;
  unsigned int maxValue = 0;
  for (std::int64_t z = 0; z < l.sz; ++z)
    for (std::int64_t y = 0; y < l.sy; ++y)
    {
      const unsigned int* row = l.origin + y * l.strideY + z * l.strideZ;
      for (std::int64_t x = 0; x < l.sx; ++x)
      {
        const unsigned int v = row[x];
        maxValue = std::max(maxValue, v);
      }
    }
  std::cout << "Max PixelValue=" << maxValue << std::endl;
  return 0;
}

int FillCellBody(InputImagePointer image, Vector<int> position)
{
  const ImageLayout l = LayoutOf(image);
  // Bounds in 64 bits, clamped to the image, so no position can overflow them.
  auto range = [](std::int64_t centre, std::int64_t extent, std::int64_t& lo, std::int64_t& hi) {
    lo = std::max<std::int64_t>(centre - CellBodyFillHalfEdge, 0);
    hi = std::min<std::int64_t>(centre + CellBodyFillHalfEdge, extent - 1);
  };
  std::int64_t x0, x1, y0, y1, z0, z1;
  range(position[1], l.sx, x0, x1);
  range(position[2], l.sy, y0, y1);
  range(position[3], l.sz, z0, z1);
  for (std::int64_t z = z0; z <= z1; ++z)
    for (std::int64_t y = y0; y <= y1; ++y)
    {
      unsigned int* row = l.origin + y * l.strideY + z * l.strideZ;
      for (std::int64_t x = x0; x <= x1; ++x)
        row[x] = 255;
    }
  return 0;
}
