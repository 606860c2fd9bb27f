/*
 * Prints the stack's size and largest value from a single scan, and fills a cube around the
 * cell-body position with 255.
 */
#include "tracer/ImageInformation.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "tracer/TracerSettings.h"

int DataImageInformation(InputImagePointer image, ImageValues* values)
{
  std::cout << "Data Imgae Size:" << image->Extent(0) << "," << image->Extent(1) << ","
            << image->Extent(2) << std::endl;
  // One walk gives both the largest value and whether the stack is already binary. A caller can
  // keep the result through `values` and pass it on to MakeNonZeroVoxelsForeground, which then
  // skips its own scan.
  const ImageValues found = ScanImageValues(*image);
  std::cout << "Max PixelValue=" << found.largest << std::endl;
  if (values != nullptr)
    *values = found;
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
  // Components 1 to 3 of the position are used as x, y and z. With a half edge of 20 (a 41-voxel
  // side), centre 5 on x gives x0 = 0 and x1 = 25, or less on a narrower image.
  range(position[1], image->Extent(0), x0, x1);
  range(position[2], image->Extent(1), y0, y1);
  range(position[3], image->Extent(2), z0, z1);
  for (std::int64_t z = z0; z <= z1; ++z)
    for (std::int64_t y = y0; y <= y1; ++y)
      for (std::int64_t x = x0; x <= x1; ++x)
        image->Set(image->Offset(x, y, z), 255);
  return 0;
}
