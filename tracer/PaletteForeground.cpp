#include "tracer/PaletteForeground.h"

#include <cstddef>
#include <sstream>
#include <vector>

#include "tracer/PaletteIndicesUsed.h"

std::uint32_t ItkPaletteValue(std::uint16_t red, std::uint16_t green, std::uint16_t blue,
                              bool greyMap)
{
  if (greyMap)
    return red;
  // In whole numbers: the luminance is at least 1 exactly when this sum is
  // at least 10000.
  return (2125u * red + 7154u * green + 721u * blue) / 10000u;
}

namespace
{
// The colour map of a palette page and how ITK's reader reads its entries.
struct ColourMap
{
  const std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  std::size_t entries = 0;
  bool grey = true;

  // Whether ITK's reader reads `index` as the tracer needs it: index 0 black,
  // any other above 0.
  bool ReadsAsStored(std::size_t index) const
  {
    if (index == 0)
      return red[0] == 0 && green[0] == 0 && blue[0] == 0;
    return ItkPaletteValue(red[index], green[index], blue[index], grey) != 0;
  }
};

// The first index the map does not read as stored among those `used`
// (every index when empty); `map.entries` when there is none.
std::size_t FirstIndexReadOtherwise(const ColourMap& map, const std::vector<bool>& used)
{
  for (std::size_t i = 0; i < map.entries; ++i)
    if ((used.empty() || used[i]) && !map.ReadsAsStored(i))
      return i;
  return map.entries;
}
} // namespace

std::string PaletteForegroundFault(TIFF* tif, int page)
{
  std::uint16_t photometric = 0, bitsPerSample = 1;
  ColourMap map;
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
      photometric != PHOTOMETRIC_PALETTE)
    return "";
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  if (bitsPerSample > 16 || TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
    return "";
  map.red = red;
  map.green = green;
  map.blue = blue;
  map.entries = std::size_t(1) << bitsPerSample;
  // ITK's reader decides from the whole map whether it is grey.
  for (std::size_t i = 0; i < map.entries && map.grey; ++i)
    map.grey = red[i] == green[i] && red[i] == blue[i];
  std::size_t wrong = FirstIndexReadOtherwise(map, {});
  if (wrong == map.entries)
    return "";
  // Entries no voxel holds change no voxel: the page's voxels are decoded to
  // learn which indices it uses (when they cannot be, the whole map counts).
  std::vector<bool> used;
  if (PaletteIndicesUsed(tif, used))
    wrong = FirstIndexReadOtherwise(map, used);
  if (wrong == map.entries)
    return "";
  std::ostringstream why;
  why << "page " << page << " has a colour map that shows index " << wrong << " as (red "
      << red[wrong] << ", green " << green[wrong] << ", blue " << blue[wrong] << "), "
      << (wrong == 0 ? "not black" : "which the image reader reads as 0")
      << ", so which voxels are foreground would depend on the reader; save it as a grey stack "
         "or with a grey map";
  return why.str();
}
