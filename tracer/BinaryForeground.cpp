#include "tracer/BinaryForeground.h"

#include <cstdint>

constexpr unsigned int Foreground = 255;

long MakeNonZeroVoxelsForeground(InputImagePointer image, std::ostream& warnings)
{
  const std::int64_t sx = image->Extent(0), sy = image->Extent(1), sz = image->Extent(2);
  long changed = 0;
  image->WithVoxels([&](auto origin) {
    for (std::int64_t z = 0; z < sz; ++z)
      for (std::int64_t y = 0; y < sy; ++y)
      {
        const auto row = origin + image->Offset(0, y, z);
        for (std::int64_t x = 0; x < sx; ++x)
          if (row[x] != 0 && row[x] != Foreground)
          {
            row[x] = Foreground;
            ++changed;
          }
      }
  });
  if (changed > 0)
    warnings << "Warning: the stack holds values other than 0 and 255; every non-zero voxel is "
                "traced as foreground 255, for the compartments and for the radii."
             << std::endl;
  return changed;
}
