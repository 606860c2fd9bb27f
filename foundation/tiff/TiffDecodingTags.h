#ifndef FOUNDATION_TIFFDECODINGTAGS_H
#define FOUNDATION_TIFFDECODINGTAGS_H

#include <string>

#include <tiffio.h>

class TiffDirectoryEntries;

// libtiff ignores a tag of a wrong count or an unknown value with a warning
// (a Predictor entry of two values, a FillOrder of 0) and decodes the page
// with the tag's default: the stored differences of a predicted page come out
// as voxels. Both stack readers refuse a page whose directory holds one of
// the tags that decide how its voxels are decoded (compression, predictor,
// bits and format per sample, samples per pixel, planar configuration, fill
// order, photometric interpretation) with another value than libtiff uses.
//
// Why the current page of `tif` (page `page`, counted from 1), whose entries
// as stored are `entries`, is decoded otherwise than its directory says, as
// "page 2 stores Predictor as 2 values, which libtiff ignored"; "" when
// libtiff uses every such tag as stored.
std::string IgnoredDecodingTag(TIFF* tif, const TiffDirectoryEntries& entries, int page);

// Why page `page` is laid out in a way that readers take differently, or
// "": bits stored in reversed order within each byte (FillOrder 2, which
// libtiff undoes and other readers ignore for 8-bit and wider voxels), or a
// depth of other than one slice (ImageDepth, an SGI volume in one page).
std::string DisputedLayoutTag(const TiffDirectoryEntries& entries, int page);

// The refusal of page `page` when libtiff replaced its strip byte counts
// (TiffDecodeWatch::ReplacedByteCounts) while reading its directory.
class TiffDecodeWatch;
std::string ReplacedByteCountsReason(const TiffDecodeWatch& watch, int page);

#endif
