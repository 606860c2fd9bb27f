#include "tracer/ImageValues.h"

#include <cstdint>
#include <type_traits>

ImageValues ScanImageValues(const InputImage& image)
{
  const std::int64_t sx = image.Extent(0), sy = image.Extent(1), sz = image.Extent(2);
  ImageValues values;
  image.WithVoxels([&](auto origin) {
    // In the voxels' own type and without a branch, so that the loop is
    // vectorised at their width.
    using Voxel = std::remove_const_t<std::remove_reference_t<decltype(*origin)>>;
    Voxel largest = 0;
    Voxel other = 0; // non-zero when some voxel is neither 0 nor 255
    for (std::int64_t z = 0; z < sz; ++z)
      for (std::int64_t y = 0; y < sy; ++y)
      {
        const Voxel* row = origin + image.Offset(0, y, z);
        for (std::int64_t x = 0; x < sx; ++x)
        {
          largest = row[x] > largest ? row[x] : largest;
          other |= static_cast<Voxel>((row[x] != 0) & (row[x] != Voxel(255)));
        }
      }
    values.largest = largest;
    values.onlyZeroAnd255 = other == 0;
  });
  return values;
}
