/*
 * Builds synthetic TIFF stacks through libtiff and edits existing files in place. WriteTiffPages
 * sets each page's tags and then writes it either in strips or in tiles through WriteTiles. Both
 * paths fill one row buffer with FillRowOf, which picks the sample type from the bit depth and
 * format and puts `foreground` in a central square and `value` everywhere else. SetPageTag and
 * PointLastPageTo reopen an already written file through TiffFileEdit, change directory entries,
 * and save it over the same path.
 */
#include "TiffPages.h"

#include <algorithm>
#include <cstring>

#include "TiffFileEdit.h"

namespace
{
template <class T>
void FillRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
  // The square spans cx-h to cx+h inclusive, so it has an edge of 2h+1: on 128 x 48 with h 6 it
  // covers x 58-70 and y 18-30.
  const int cx = static_cast<int>(p.width / 2), cy = static_cast<int>(p.height / 2);
  const int h = p.squareHalfEdge;
  for (std::uint32_t x = 0; x < p.width; ++x)
  {
    const bool inSquare = h > 0 && static_cast<int>(x) >= cx - h && static_cast<int>(x) <= cx + h &&
                          static_cast<int>(y) >= cy - h && static_cast<int>(y) <= cy + h;
    // The double value is converted to T, so a fraction survives only for float samples; memcpy
    // writes it into the byte buffer without needing T's alignment.
    const T v = static_cast<T>(inSquare ? p.foreground : p.value);
    for (int s = 0; s < p.samplesPerPixel; ++s)
      std::memcpy(row.data() + (x * p.samplesPerPixel + s) * sizeof(T), &v, sizeof(T));
  }
}

void FillRowOf(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
  const bool isFloat = p.sampleFormat == SAMPLEFORMAT_IEEEFP;
  const bool isSigned = p.sampleFormat == SAMPLEFORMAT_INT;
  // The float format is honoured only at 32 bits; at 8 and 16 bits, any format other than INT is
  // written as unsigned. Other depths leave the row as it was.
  switch (p.bitsPerSample)
  {
  case 8:
    isSigned ? FillRow<std::int8_t>(row, p, y) : FillRow<std::uint8_t>(row, p, y);
    break;
  case 16:
    isSigned ? FillRow<std::int16_t>(row, p, y) : FillRow<std::uint16_t>(row, p, y);
    break;
  case 32:
    if (isFloat)
      FillRow<float>(row, p, y);
    else
      isSigned ? FillRow<std::int32_t>(row, p, y) : FillRow<std::uint32_t>(row, p, y);
    break;
  default:
    break;
  }
}

// Writes page p in tiles of p.tileEdge voxels; row is a buffer of one row.
bool WriteTiles(TIFF* tif, const TiffPage& p, std::vector<unsigned char>& row)
{
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileEdge);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileEdge);
  // The byte size of one voxel across all its samples, e.g. 3 for 8-bit RGB.
  const std::size_t voxelBytes = row.size() / p.width;
  const std::size_t tileRowBytes = voxelBytes * p.tileEdge;
  std::vector<unsigned char> tile(tileRowBytes * p.tileEdge);
  for (std::uint32_t ty = 0; ty < p.height; ty += p.tileEdge)
    for (std::uint32_t tx = 0; tx < p.width; tx += p.tileEdge)
    {
      // Zeroed for every tile, so parts of edge tiles beyond the page hold 0.
      std::fill(tile.begin(), tile.end(), 0);
      for (std::uint32_t y = ty; y < ty + p.tileEdge && y < p.height; ++y)
      {
        // The row is regenerated for each tile column, because only the slice from `tx` is copied.
        FillRowOf(row, p, y);
        const std::size_t from = tx * voxelBytes;
        // Clips the last tile column: with width 20, tileEdge 16 and 1 byte a voxel, the tile at
        // tx 16 copies only 4 bytes.
        const std::size_t bytes = std::min(tileRowBytes, row.size() - from);
        std::memcpy(tile.data() + (y - ty) * tileRowBytes, row.data() + from, bytes);
      }
      // TIFFWriteTile returns -1 on error.
      if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0)
        return false;
    }
  return true;
}
} // namespace

bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error, const char* mode)
{
  TIFF* tif = TIFFOpen(path.c_str(), mode);
  if (tif == nullptr)
  {
    error = "cannot create " + path;
    return false;
  }
  for (const TiffPage& p : pages)
  {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
    // Three samples give RGB, whatever colourStep says; otherwise a nonzero colourStep gives a
    // palette and zero gives grey.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 p.samplesPerPixel == 3 ? PHOTOMETRIC_RGB
                 : p.colourStep != 0    ? PHOTOMETRIC_PALETTE
                                        : PHOTOMETRIC_MINISBLACK);
    // Entries wrap at 16 bits; with step 257 entry 255 is 65535. The same array serves red, green
    // and blue.
    std::vector<std::uint16_t> map(256);
    for (std::size_t i = 0; i < map.size(); ++i)
      map[i] = static_cast<std::uint16_t>(i * p.colourStep);
    if (p.colourStep != 0)
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Tiled pages stay uncompressed, because `p.compression` is applied only on the strip path
    // below.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (p.hasSubfileType)
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.subfileType);
    if (p.orientation != 0)
      TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    // One row in bytes is width x samples x bytes per sample; bit depths under 8 give an empty
    // buffer.
    std::vector<unsigned char> row(static_cast<std::size_t>(p.width) * p.samplesPerPixel *
                                   (p.bitsPerSample / 8));
    if (p.tileEdge > 0)
    {
      if (!WriteTiles(tif, p, row))
      {
        TIFFClose(tif);
        error = "cannot write a tile of " + path;
        return false;
      }
      if (!TIFFWriteDirectory(tif))
      {
        TIFFClose(tif);
        error = "cannot write a page of " + path;
        return false;
      }
      // Skips the strip setup, which a tiled page must not get.
      continue;
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    if (p.predictor != PREDICTOR_NONE)
      TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
    // A rowsPerStrip of 0 puts the whole page in one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height);
    for (std::uint32_t y = 0; y < p.height; ++y)
    {
      FillRowOf(row, p, y);
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
      {
        TIFFClose(tif);
        error = "cannot write a row of " + path;
        return false;
      }
    }
    if (!TIFFWriteDirectory(tif))
    {
      TIFFClose(tif);
      error = "cannot write a page of " + path;
      return false;
    }
  }
  TIFFClose(tif);
  return true;
}

// Builds 8 equal pages of 128 x 48 in 6 strips of 8 rows. At 8 bits that is 6144 bytes a page and
// 49152 in all.
std::vector<TiffPage> FiftyKilobyteStack(std::uint16_t compression, std::uint16_t bitsPerSample)
{
  TiffPage p;
  p.width = 128;
  p.height = 48;
  p.bitsPerSample = bitsPerSample;
  p.squareHalfEdge = 6;
  p.rowsPerStrip = 8;
  p.compression = compression;
  return std::vector<TiffPage>(8, p);
}

bool LoopFirstPageToItself(const std::string& path, std::string& error)
{
  // In a one-page file the last page is page 1, so it points back to itself.
  return PointLastPageTo(path, 1, error);
}

bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error)
{
  TiffFileEdit edit(path);
  for (int p = 1; p <= static_cast<int>(edit.Pages()); ++p)
  {
    // A page of 0 selects every page.
    if (page != 0 && page != p)
      continue;
    // SHORT is kept only when the entry is already SHORT and the value fits; 70000 written into a
    // SHORT entry becomes a LONG.
    const bool fitsShort = edit.Type(p, tag) == TIFF_SHORT && value <= 0xFFFF;
    edit.SetValue(p, tag, fitsShort ? TIFF_SHORT : TIFF_LONG, value);
  }
  return edit.Save(path, error);
}

bool PointLastPageTo(const std::string& path, int page, std::string& error)
{
  TiffFileEdit edit(path);
  edit.PointLastPageTo(page);
  return edit.Save(path, error);
}
