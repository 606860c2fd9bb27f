#ifndef TESTS_TRACER_TIFFPAGES_H
#define TESTS_TRACER_TIFFPAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

// One page of a hand-made TIFF stack: every voxel holds `value`, except for a
// filled square of `foreground` in the middle (a small blob to trace).
struct TiffPage
{
  std::uint32_t width = 16, height = 16;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  double value = 0;
  double foreground = 255;
  int squareHalfEdge = 0; // 0: no square
  std::uint32_t tileEdge = 0; // stored in square tiles of this edge; 0: one strip
  std::uint32_t subfileType = FILETYPE_PAGE;
};

// Writes the pages with the system's libtiff, uncompressed, one strip each
// (or in tiles);
// false with a reason on failure.
bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error);

// Points the page chain of a one-page TIFF back to its only page.
bool LoopFirstPageToItself(const std::string& path, std::string& error);

#endif
