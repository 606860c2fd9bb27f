#include "tracer/PaletteForeground.h"

#include <cstddef>
#include <sstream>

std::uint32_t ItkPaletteValue(std::uint16_t red, std::uint16_t green, std::uint16_t blue,
                              bool greyMap)
{
  if (greyMap)
    return red;
  // In whole numbers: the luminance is at least 1 exactly when this sum is
  // at least 10000.
  return (2125u * red + 7154u * green + 721u * blue) / 10000u;
}

std::string PaletteForegroundFault(TIFF* tif, int page)
{
  std::uint16_t photometric = 0, bitsPerSample = 1;
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
      photometric != PHOTOMETRIC_PALETTE)
    return "";
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  if (bitsPerSample > 16 || TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
    return "";
  const std::size_t entries = std::size_t(1) << bitsPerSample;
  bool greyMap = true;
  for (std::size_t i = 0; i < entries && greyMap; ++i)
    greyMap = red[i] == green[i] && red[i] == blue[i];
  std::size_t wrong = entries;
  if (red[0] != 0 || green[0] != 0 || blue[0] != 0)
    wrong = 0;
  for (std::size_t i = 1; i < entries && wrong == entries; ++i)
    if (ItkPaletteValue(red[i], green[i], blue[i], greyMap) == 0)
      wrong = i;
  if (wrong == entries)
    return "";
  std::ostringstream why;
  why << "page " << page << " has a colour map that shows index " << wrong << " as (red "
      << red[wrong] << ", green " << green[wrong] << ", blue " << blue[wrong] << "), "
      << (wrong == 0 ? "not black" : "which the image reader reads as 0")
      << ", so which voxels are foreground would depend on the reader; save it as a grey stack "
         "or with a grey map";
  return why.str();
}
