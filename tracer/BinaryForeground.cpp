#include "tracer/BinaryForeground.h"

#include <cstdint>
#include <type_traits>

constexpr unsigned int Foreground = 255;

long MakeNonZeroVoxelsForeground(InputImagePointer image, std::ostream& warnings,
                                 const ImageValues* known)
{
  // Looked for first, without writing: a binary stack, the usual input, is
  // then read once (or not at all after the image report) and left
  // untouched.
  if ((known != nullptr ? *known : ScanImageValues(*image)).onlyZeroAnd255)
    return 0;
  const std::int64_t sx = image->Extent(0), sy = image->Extent(1), sz = image->Extent(2);
  long changed = 0;
  image->WithVoxels([&](auto origin) {
    // Without a branch, so that the loop is vectorised at the voxels' width.
    using Voxel = std::remove_const_t<std::remove_reference_t<decltype(*origin)>>;
    for (std::int64_t z = 0; z < sz; ++z)
      for (std::int64_t y = 0; y < sy; ++y)
      {
        Voxel* row = origin + image->Offset(0, y, z);
        for (std::int64_t x = 0; x < sx; ++x)
        {
          changed += (row[x] != 0) & (row[x] != Voxel(Foreground));
          row[x] = row[x] != 0 ? Voxel(Foreground) : Voxel(0);
        }
      }
  });
  if (changed > 0)
    warnings << "Warning: the stack holds values other than 0 and 255; every non-zero voxel is "
                "traced as foreground 255, for the compartments and for the radii."
             << std::endl;
  return changed;
}
