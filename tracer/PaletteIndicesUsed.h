#ifndef TRACER_PALETTEINDICESUSED_H
#define TRACER_PALETTEINDICESUSED_H

#include <vector>

#include <tiffio.h>

// Which of the 2^bits indices the voxels of the current page of `tif` (8 or
// 16 bits per voxel, one sample) hold: element i is true when some voxel
// holds index i. The page is decoded by libtiff one row at a time, so the
// memory taken is a row and the strip libtiff reads, never the page. False
// when a row cannot be decoded or the page is of another kind.
bool PaletteIndicesUsed(TIFF* tif, std::vector<bool>& used);

#endif
