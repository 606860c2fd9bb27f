#ifndef TESTS_SUPPORT_HANDLAIDSTACK_H
#define TESTS_SUPPORT_HANDLAIDSTACK_H

// Small stacks laid out byte by byte, for strip streams libtiff's writer
// does not make: a page's last strip that holds all RowsPerStrip rows (the
// rows past the page are zeros), streams of stored blocks (zlib level 0),
// streams holding more rows than the strip, and damaged bytes at known
// places; pages without a RowsPerStrip entry, and pages that all share one
// strip list of one stream. Classic little-endian TIFF, 8-bit grey, each
// page's strips, then its strip lists and its directory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TiffPage.h"

// Where a strip's stored bytes lie in the laid-out file.
struct StripPlace
{
  std::uint32_t page, strip; // from 0
  std::size_t offset, bytes;
};

// The file's bytes of 8-bit grey pages, uncompressed or Deflate
// (`compression`) as their `handLaid` says; `places` receives every strip's
// place, page by page.
std::vector<unsigned char> HandLaidStackBytes(const std::vector<TiffPage>& pages,
                                              std::vector<StripPlace>& places);

// A stack of `pages` pages of 1 x `rows` voxels in strips of one row, whose
// pages all point at one strip list in which every strip is the same stream
// of one voxel of 255: a small file of many strips (`rows` above 1).
std::vector<unsigned char> SharedStripListStackBytes(std::uint32_t pages, std::uint32_t rows);

#endif
