#ifndef TRACER_PALETTEFOREGROUND_H
#define TRACER_PALETTEFOREGROUND_H

#include <cstdint>
#include <string>

#include <tiffio.h>

// The tracer takes every non-zero voxel as foreground. ITK's reader hands
// out a palette page's colours, not its indices: a map of grey entries (red,
// green and blue equal at every index) as the entries themselves, any other
// map as the luminance of the colour, (2125 red + 7154 green + 721 blue) /
// 10000 cut to an integer. Where that is 0 for an index other than 0, or
// index 0 is not black, the foreground differs from the stored indices that
// other readers (tifffile, Fiji) show as the mask.

// The value ITK's reader reads for a palette entry, given whether the whole
// map is grey.
std::uint32_t ItkPaletteValue(std::uint16_t red, std::uint16_t green, std::uint16_t blue,
                              bool greyMap);

// Why the colour map of the current page of `tif` (page `page`, counted from
// 1) does not show index 0 as black (0 on red, green and blue) and every
// other index as a colour the image reader reads above 0, among the indices
// the page's voxels hold; "" when it does, and for pages of another kind or
// without a map. The voxels are decoded, one row at a time, only for a map
// that fails somewhere: a map whose unused entries are black (PIL's binary
// masks) is accepted.
std::string PaletteForegroundFault(TIFF* tif, int page);

#endif
