#ifndef TESTS_SUPPORT_TIFFPAGE_H
#define TESTS_SUPPORT_TIFFPAGE_H

// One page of a TIFF fixture stack: its size, voxel type and samples, its
// tags, its voxels and how they are stored. WriteTiffPages (TiffPagesWriter.h)
// writes pages with the system's libtiff; HandLaidStackBytes (HandLaidStack.h)
// lays them out byte by byte, for strip streams libtiff does not write.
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

// What the voxels of a page hold.
enum class TiffVoxels
{
  Square,  // `value`, and a filled square of `foreground` in the middle
  Pattern, // every byte of voxel (x, y) of the page at index z: PatternByte(x, y, z)
  // 8-bit pages of one sample only:
  Cross, // 255 on a cross through the page with a square in its middle, 0 elsewhere
  Noise, // noise from 1 to 255, differing between pages
  Given, // `voxels`, row by row
};

// Strip streams as HandLaidStackBytes lays them out (libtiff's writer
// ignores these): zlib at `level` (0: stored blocks), rows of zeros past the
// page in its last strip, and streams holding more or fewer rows than their
// strip.
struct HandLaidStrips
{
  int level = 0;
  bool padLastStrip = true;      // the last strip holds all RowsPerStrip rows
  std::uint32_t extraRows = 0;   // rows of zeros past those in the last strip's stream
  std::uint32_t missingRows = 0; // rows left out of the end of the first strip's stream
  bool rowsPerStripEntry = true; // false: none (the strips still hold rowsPerStrip rows)
};

struct TiffPage
{
  std::uint32_t width = 16, height = 16;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  bool sampleFormatTag = true; // false: no SampleFormat entry for unsigned voxels
  TiffVoxels fill = TiffVoxels::Square;
  double value = 0;
  double foreground = 255;
  int squareHalfEdge = 0; // 0: no square
  std::vector<unsigned char> voxels; // the voxels of TiffVoxels::Given
  std::uint32_t tileEdge = 0; // stored in square tiles of this edge; 0: in strips
  std::uint32_t subfileType = FILETYPE_PAGE;
  bool hasSubfileType = true; // false: the page carries no NewSubfileType entry
  std::uint16_t orientation = 0; // 0: no Orientation entry
  // Red, green and blue entries (256 each) of a palette page's colour map
  // (ColourMaps.h); empty: no colour map.
  std::vector<std::uint16_t> colourMap;
  // -1: RGB for three samples, palette with a colour map, else min-is-black.
  int photometric = -1;
  std::uint16_t predictor = PREDICTOR_NONE; // written for other values only
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rowsPerStrip = 0; // 0: the whole page in one strip
  HandLaidStrips handLaid;
  std::string software;    // empty: no Software entry
  std::string description; // empty: no ImageDescription entry
  bool hasDateTime = false; // DateTime holds `dateTime` (libtiff adds a NUL)
  std::string dateTime;
  bool hasDotRange = false; // DotRange holds 0 and 255
};

#endif
