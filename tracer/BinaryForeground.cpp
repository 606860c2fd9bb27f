#include "tracer/BinaryForeground.h"

constexpr unsigned int Foreground = 255;

long MakeNonZeroVoxelsForeground(InputImagePointer image, std::ostream& warnings)
{
  unsigned int* v = image->GetBufferPointer();
  const auto n = image->GetBufferedRegion().GetNumberOfPixels();
  long changed = 0;
  for (decltype(image->GetBufferedRegion().GetNumberOfPixels()) i = 0; i < n; ++i)
    if (v[i] != 0 && v[i] != Foreground)
    {
      v[i] = Foreground;
      ++changed;
    }
  if (changed > 0)
    warnings << "Warning: the stack holds values other than 0 and 255; every non-zero voxel is "
                "traced as foreground 255, for the compartments and for the radii."
             << std::endl;
  return changed;
}
