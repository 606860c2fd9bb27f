#ifndef FOUNDATION_TIFFSTRIPRANGES_H
#define FOUNDATION_TIFFSTRIPRANGES_H

#include <cstdint>
#include <string>

#include <tiffio.h>

// libtiff reads a strip wherever its offset points: a strip offset of 0
// makes it read the file's header and first directory as voxels, and a strip
// that runs past the end of the file is read as far as the file goes. Both
// stack readers refuse a page one of whose strips holds bytes inside the
// header (the first 8 bytes of a TIFF file, 16 of a BigTIFF file; writers
// put nothing there but the header) or past the end of the file.
//
// Why a strip of the current page of `tif` (page `page`, counted from 1;
// its strip lists as long as its rows need) lies outside the file's voxel
// bytes, as "page 2's strip 3 starts at byte 0, inside the file's header";
// "" when every strip lies between the header and the end of the file.
// Empty strips are left to the decoder, which refuses them.
std::string StripRangeFault(TIFF* tif, int page);

#endif
