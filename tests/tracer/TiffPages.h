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
  bool hasSubfileType = true; // false: the page carries no NewSubfileType entry
  std::uint16_t orientation = 0; // 0: no Orientation entry
  // A palette page (8 bits) whose colour map holds i x colourStep at entry i
  // on red, green and blue; 0: a grey page.
  std::uint16_t colourStep = 0;
  std::uint16_t predictor = PREDICTOR_NONE; // used for compressed pages
  std::uint16_t compression = COMPRESSION_NONE; // used for pages in strips
  std::uint32_t rowsPerStrip = 0; // 0: the whole page in one strip
};

// Writes the pages with the system's libtiff, each in strips (uncompressed
// unless the page says otherwise) or in tiles; `mode` is libtiff's ("wb"
// big-endian, "w8" BigTIFF). False with a reason on failure.
bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error, const char* mode = "w");

// Points the page chain of a one-page TIFF back to its only page.
bool LoopFirstPageToItself(const std::string& path, std::string& error);

// The stack of the fuzzing reports on hostile stacks: 8 pages of 128 x 48
// voxels with a square of 255 in the middle, in strips of 8 rows (6 strips a
// page); some 50 KB uncompressed.
std::vector<TiffPage> FiftyKilobyteStack(std::uint16_t compression = COMPRESSION_NONE,
                                         std::uint16_t bitsPerSample = 8);

// Hostile stacks are made from a stack written above by overwriting entries
// of its directories in place (TiffFileEdit.h for other edits).

// Sets the one-number entry `tag` of page `page` (counted from 1; 0: every
// page) to value, stored as a LONG when it does not fit the entry's SHORT.
bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error);

// Points the next-page pointer of the last page to page `page` (from 1).
bool PointLastPageTo(const std::string& path, int page, std::string& error);

#endif
