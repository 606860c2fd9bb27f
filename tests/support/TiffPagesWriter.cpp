/*
 * Writes a list of TiffPage values as the pages of one TIFF file through libtiff. For each page,
 * SetPageFields sets the tags, the voxels then go out as tiles or scanlines built by FillRow, and
 * TIFFWriteDirectory closes the page. The tags have to be set before the voxels are written. Any
 * failure closes the file and returns a message naming the page, counted from 1.
 */
#include "TiffPagesWriter.h"

#include <algorithm>
#include <cstring>

#include "TiffPageRows.h"

namespace
{
// Writes page p (at index z) in tiles of p.tileEdge voxels.
bool WriteTiles(TIFF* tif, const TiffPage& p, std::uint32_t z)
{
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileEdge);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileEdge);
  std::vector<unsigned char> row(RowBytes(p));
  // Bytes of one voxel, at least 1, so pages of fewer than 8 bits still get tiles of nonzero size.
  const std::size_t voxelBytes = std::max<std::size_t>(row.size() / p.width, 1);
  const std::size_t tileRowBytes = voxelBytes * p.tileEdge;
  std::vector<unsigned char> tile(tileRowBytes * p.tileEdge);
  // Each tile is a full square even at the right and bottom edges; the part past the page stays
  // zero from the fill.
  for (std::uint32_t ty = 0; ty < p.height; ty += p.tileEdge)
    for (std::uint32_t tx = 0; tx < p.width; tx += p.tileEdge)
    {
      std::fill(tile.begin(), tile.end(), 0);
      for (std::uint32_t y = ty; y < ty + p.tileEdge && y < p.height; ++y)
      {
        FillRow(row, p, y, z);
        const std::size_t from = tx * voxelBytes;
        // At the right edge only the rest of the row is copied. For example, width 20, edge 16 and
        // 1 byte per voxel give 4 bytes per row for the tile at tx 16.
        const std::size_t bytes = std::min(tileRowBytes, row.size() - from);
        std::memcpy(tile.data() + (y - ty) * tileRowBytes, row.data() + from, bytes);
      }
      if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0)
        return false;
    }
  return true;
}

bool WriteStrips(TIFF* tif, const TiffPage& p, std::uint32_t z)
{
  if (p.predictor != PREDICTOR_NONE)
    TIFFSetField(tif, TIFFTAG_PREDICTOR, p.predictor);
  // rowsPerStrip 0 puts the whole page in one strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height);
  std::vector<unsigned char> row(RowBytes(p));
  for (std::uint32_t y = 0; y < p.height; ++y)
  {
    FillRow(row, p, y, z);
    // Rows go out in order, and libtiff cuts them into strips and compresses them.
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
      return false;
  }
  return true;
}

void SetPageFields(TIFF* tif, const TiffPage& p)
{
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
  // The SampleFormat entry is left out only for unsigned pages that ask for none.
  if (p.sampleFormatTag || p.sampleFormat != SAMPLEFORMAT_UINT)
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
  const int photometric = p.photometric >= 0       ? p.photometric
                          : p.samplesPerPixel == 3 ? PHOTOMETRIC_RGB
                          : !p.colourMap.empty()   ? PHOTOMETRIC_PALETTE
                                                   : PHOTOMETRIC_MINISBLACK;
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  // A two-sample page marks its second sample as an extra sample of unspecified meaning.
  if (p.samplesPerPixel == 2)
  {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The map must hold 768 entries; it is handed over as its red, green and blue thirds.
  if (!p.colourMap.empty())
    TIFFSetField(tif, TIFFTAG_COLORMAP, p.colourMap.data(), p.colourMap.data() + 256,
                 p.colourMap.data() + 512);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Tiled pages are stored uncompressed whatever `compression` holds.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, p.tileEdge > 0 ? COMPRESSION_NONE : p.compression);
  if (p.hasSubfileType)
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.subfileType);
  if (p.orientation != 0)
    TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
  if (!p.software.empty())
    TIFFSetField(tif, TIFFTAG_SOFTWARE, p.software.c_str());
  if (!p.description.empty())
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
  if (p.hasDateTime)
    TIFFSetField(tif, TIFFTAG_DATETIME, p.dateTime.c_str());
  if (p.hasDotRange)
    TIFFSetField(tif, TIFFTAG_DOTRANGE, 0, 255);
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
  for (std::uint32_t z = 0; z < pages.size(); ++z)
  {
    const TiffPage& p = pages[z];
    SetPageFields(tif, p);
    if (!(p.tileEdge > 0 ? WriteTiles(tif, p, z) : WriteStrips(tif, p, z)))
    {
      TIFFClose(tif);
      error = "cannot write the voxels of page " + std::to_string(z + 1) + " of " + path;
      return false;
    }
    if (!TIFFWriteDirectory(tif))
    {
      TIFFClose(tif);
      error = "cannot write page " + std::to_string(z + 1) + " of " + path;
      return false;
    }
  }
  TIFFClose(tif);
  return true;
}
