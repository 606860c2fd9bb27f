#ifndef TESTS_SUPPORT_TIFFSTACKWRITER_H
#define TESTS_SUPPORT_TIFFSTACKWRITER_H

// TIFF stacks written directly with the system's libtiff, as other programs
// write them, page by page; hostile stacks are made from them with
// TiffFileEdit.h.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

// Byte of voxel (x, y) of page z in patterned pages: differs between
// neighbouring voxels and between pages.
inline unsigned char PatternByte(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
  return static_cast<unsigned char>((x + 3 * y + 41 * z) % 251);
}

// One page of a stack: every voxel holds `value`, except for a filled
// square of `foreground` in the middle (a small blob to trace); or, for a
// patterned page, every byte of voxel (x, y) of the page at index z holds
// PatternByte(x, y, z).
struct TiffPage
{
  std::uint32_t width = 16, height = 16;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  bool sampleFormatTag = true; // false: no SampleFormat entry for unsigned voxels
  double value = 0;
  double foreground = 255;
  int squareHalfEdge = 0; // 0: no square
  bool pattern = false;
  std::uint32_t tileEdge = 0; // stored in square tiles of this edge; 0: in strips
  std::uint32_t subfileType = FILETYPE_PAGE;
  bool hasSubfileType = true; // false: the page carries no NewSubfileType entry
  std::uint16_t orientation = 0; // 0: no Orientation entry
  // A palette page (8 bits) whose colour map holds i x colourStep at entry i
  // on red, green and blue; 0: a grey page.
  std::uint16_t colourStep = 0;
  // -1: RGB for three samples, palette with a colour map, else min-is-black.
  int photometric = -1;
  std::uint16_t predictor = PREDICTOR_NONE; // written for other values only
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rowsPerStrip = 0; // 0: the whole page in one strip
  std::string software;    // empty: no Software entry
  std::string description; // empty: no ImageDescription entry
};

// Writes the pages; `mode` is libtiff's ("wb" big-endian, "w8" BigTIFF).
// False with a reason on failure.
bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error, const char* mode = "w");

// A stack of equal patterned pages without NewSubfileType entries, as a
// plain writer makes it; one page may differ in its bits per sample.
struct StackSpec
{
  std::uint32_t width = 9;
  std::uint32_t length = 7;
  std::uint32_t pages = 3;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t predictor = PREDICTOR_NONE;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT; // its entry written for other values only
  std::uint32_t rowsPerStrip = 3;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint32_t tileSize = 0; // 0: strips
  std::string software;       // empty: no Software entry
  std::string description;    // empty: no ImageDescription entry
  // Page (from 0) whose bits per sample differ (the other pages keep bitsPerSample).
  std::uint32_t oddPage = UINT32_MAX;
  std::uint16_t oddPageBits = 16;
};

std::vector<TiffPage> PagesOf(const StackSpec& spec);
bool WriteStack(const std::string& path, const StackSpec& spec);

// Four patterned pages of 16 x 16 voxels in strips of one row: the stack
// whose strip lists the hostile-file tests rewrite.
StackSpec RowStripStack();

// The stack of the fuzzing reports on hostile stacks: 8 pages of 128 x 48
// voxels with a square of 255 in the middle, in strips of 8 rows (6 strips a
// page); some 50 KB uncompressed.
std::vector<TiffPage> FiftyKilobyteStack(std::uint16_t compression = COMPRESSION_NONE,
                                         std::uint16_t bitsPerSample = 8);

// Sets the one-number entry `tag` of page `page` (counted from 1; 0: every
// page) to value, stored as a LONG when it does not fit the entry's SHORT.
bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error);

// Points the next-page pointer of the last page to page `page` (from 1).
bool PointLastPageTo(const std::string& path, int page, std::string& error);

// Points the page chain of a one-page TIFF back to its only page.
bool LoopFirstPageToItself(const std::string& path, std::string& error);

#endif
