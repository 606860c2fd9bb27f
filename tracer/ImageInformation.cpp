#include "tracer/ImageInformation.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <type_traits>

#include "tracer/TracerSettings.h"

int DataImageInformation(InputImagePointer image)
{
  const std::int64_t sx = image->Extent(0), sy = image->Extent(1), sz = image->Extent(2);
  std::cout << "Data Imgae Size:" << sx << "," << sy << "," << sz << std::endl;
  unsigned int maxValue = 0;
  image->WithVoxels([&](auto origin) {
    // The largest voxel in the voxel's own type, so that the loop vectorises.
    using Voxel = std::remove_const_t<std::remove_reference_t<decltype(*origin)>>;
    Voxel largest = 0;
    for (std::int64_t z = 0; z < sz; ++z)
      for (std::int64_t y = 0; y < sy; ++y)
      {
        const Voxel* row = origin + image->Offset(0, y, z);
        for (std::int64_t x = 0; x < sx; ++x)
          largest = row[x] > largest ? row[x] : largest;
      }
    maxValue = largest;
  });
  std::cout << "Max PixelValue=" << maxValue << std::endl;
  return 0;
}

int FillCellBody(InputImagePointer image, Vector<int> position)
{
  // Bounds in 64 bits, clamped to the image, so no position can overflow them.
  auto range = [](std::int64_t centre, std::int64_t extent, std::int64_t& lo, std::int64_t& hi) {
    lo = std::max<std::int64_t>(centre - CellBodyFillHalfEdge, 0);
    hi = std::min<std::int64_t>(centre + CellBodyFillHalfEdge, extent - 1);
  };
  std::int64_t x0, x1, y0, y1, z0, z1;
  range(position[1], image->Extent(0), x0, x1);
  range(position[2], image->Extent(1), y0, y1);
  range(position[3], image->Extent(2), z0, z1);
  for (std::int64_t z = z0; z <= z1; ++z)
    for (std::int64_t y = y0; y <= y1; ++y)
      for (std::int64_t x = x0; x <= x1; ++x)
        image->Set(image->Offset(x, y, z), 255);
  return 0;
}
