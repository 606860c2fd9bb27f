/*
 * Writes test stacks through libtiff from a StackSpec or from TiffPage lists, and offers the same
 * directory edits as TiffPageEdits through TiffFileEdit. PagesOf turns a spec into identical
 * patterned pages, one of which may get other bits per sample. WriteTiffPages then sets each
 * page's tags, writes its voxels as tiles or scanlines and closes its directory, in that order.
 * Rows come from FillRowOf: the pattern when the page asks for it, else a value with a centred
 * square of the foreground.
 */
#include "TiffStackWriter.h"

#include <algorithm>
#include <cstring>

#include "TiffFileEdit.h"

namespace
{
template <class T>
void FillRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
  // The square spans 2h+1 voxels a side around (width/2, height/2); h 0 leaves the whole row at
  // `value`.
  const int cx = static_cast<int>(p.width / 2), cy = static_cast<int>(p.height / 2);
  const int h = p.squareHalfEdge;
  for (std::uint32_t x = 0; x < p.width; ++x)
  {
    const bool inSquare = h > 0 && static_cast<int>(x) >= cx - h && static_cast<int>(x) <= cx + h &&
                          static_cast<int>(y) >= cy - h && static_cast<int>(y) <= cy + h;
    const T v = static_cast<T>(inSquare ? p.foreground : p.value);
    for (int s = 0; s < p.samplesPerPixel; ++s)
      std::memcpy(row.data() + (x * p.samplesPerPixel + s) * sizeof(T), &v, sizeof(T));
  }
}

// Every byte of a voxel holds its pattern byte; pages of fewer than 8 bits
// hold the pattern byte of each byte's place.
void FillPatternRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y,
                    std::uint32_t z)
{
  // 0 for 1- or 4-bit single-sample pages, where each byte takes the pattern of its own index.
  const std::size_t voxelBytes = std::size_t(p.samplesPerPixel) * p.bitsPerSample / 8;
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = voxelBytes == 0 ? PatternByte(static_cast<std::uint32_t>(i), y, z)
                             : PatternByte(static_cast<std::uint32_t>(i / voxelBytes), y, z);
}

void FillRowOf(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y, std::uint32_t z)
{
  // The pattern takes precedence over the value and the square.
  if (p.pattern)
  {
    FillPatternRow(row, p, y, z);
    return;
  }
  const bool isFloat = p.sampleFormat == SAMPLEFORMAT_IEEEFP;
  const bool isSigned = p.sampleFormat == SAMPLEFORMAT_INT;
  // 8- and 16-bit float pages are filled as unsigned; other depths leave the row's bytes
  // unchanged.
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

std::size_t RowBytes(const TiffPage& p)
{
  // Rounds the row's bits up to whole bytes: for example, 10 one-bit voxels give 2 bytes.
  return (std::size_t(p.width) * p.samplesPerPixel * p.bitsPerSample + 7) / 8;
}

// Writes page p (at index z) in tiles of p.tileEdge voxels.
bool WriteTiles(TIFF* tif, const TiffPage& p, std::uint32_t z)
{
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileEdge);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileEdge);
  std::vector<unsigned char> row(RowBytes(p));
  // At least 1, so tiles of sub-byte pages still have nonzero size.
  const std::size_t voxelBytes = std::max<std::size_t>(row.size() / p.width, 1);
  const std::size_t tileRowBytes = voxelBytes * p.tileEdge;
  std::vector<unsigned char> tile(tileRowBytes * p.tileEdge);
  // Tiles are full squares; whatever lies past the page's edge stays zero.
  for (std::uint32_t ty = 0; ty < p.height; ty += p.tileEdge)
    for (std::uint32_t tx = 0; tx < p.width; tx += p.tileEdge)
    {
      std::fill(tile.begin(), tile.end(), 0);
      for (std::uint32_t y = ty; y < ty + p.tileEdge && y < p.height; ++y)
      {
        FillRowOf(row, p, y, z);
        const std::size_t from = tx * voxelBytes;
        // Copies at most one tile row, and only the rest of the row at the right edge.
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
  // rowsPerStrip 0 makes one strip of the whole page.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height);
  std::vector<unsigned char> row(RowBytes(p));
  for (std::uint32_t y = 0; y < p.height; ++y)
  {
    FillRowOf(row, p, y, z);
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
  // Unsigned pages get no SampleFormat entry when they ask for none.
  if (p.sampleFormatTag || p.sampleFormat != SAMPLEFORMAT_UINT)
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
  // An explicit photometric wins, then three samples mean RGB, then a colour step means a palette.
  const int photometric = p.photometric >= 0       ? p.photometric
                          : p.samplesPerPixel == 3 ? PHOTOMETRIC_RGB
                          : p.colourStep != 0      ? PHOTOMETRIC_PALETTE
                                                   : PHOTOMETRIC_MINISBLACK;
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (p.samplesPerPixel == 2)
  {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // Builds one ramp, with entry i set to i * colourStep cut to 16 bits, and uses it for red, green
  // and blue alike. For example, step 257 maps 255 to 65535.
  if (p.colourStep != 0)
  {
    std::vector<std::uint16_t> map(256);
    for (std::size_t i = 0; i < map.size(); ++i)
      map[i] = static_cast<std::uint16_t>(i * p.colourStep);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  }
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Tiled pages are always stored uncompressed.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, p.tileEdge > 0 ? COMPRESSION_NONE : p.compression);
  if (p.hasSubfileType)
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.subfileType);
  if (p.orientation != 0)
    TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
  if (!p.software.empty())
    TIFFSetField(tif, TIFFTAG_SOFTWARE, p.software.c_str());
  if (!p.description.empty())
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
}
} // namespace

bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error, const char* mode)
{
  // `mode` is handed to libtiff as it is.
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

// Every page is patterned, and has no SampleFormat entry when unsigned and no NewSubfileType
// entry.
std::vector<TiffPage> PagesOf(const StackSpec& spec)
{
  TiffPage p;
  p.width = spec.width;
  p.height = spec.length;
  p.samplesPerPixel = spec.samplesPerPixel;
  p.bitsPerSample = spec.bitsPerSample;
  p.sampleFormat = spec.sampleFormat;
  p.sampleFormatTag = false;
  p.pattern = true;
  p.tileEdge = spec.tileSize;
  p.hasSubfileType = false;
  p.photometric = spec.photometric;
  p.predictor = spec.predictor;
  p.compression = spec.compression;
  p.rowsPerStrip = spec.rowsPerStrip;
  p.software = spec.software;
  p.description = spec.description;
  std::vector<TiffPage> pages(spec.pages, p);
  // An oddPage past the last page leaves all pages alike.
  if (spec.oddPage < pages.size())
    pages[spec.oddPage].bitsPerSample = spec.oddPageBits;
  return pages;
}

// The reason for a failure is dropped; only success or failure is returned.
bool WriteStack(const std::string& path, const StackSpec& spec)
{
  std::string error;
  return WriteTiffPages(path, PagesOf(spec), error);
}

// 16 by 16 voxels, 4 pages, one row per strip; the other fields keep StackSpec's defaults.
StackSpec RowStripStack()
{
  StackSpec spec;
  spec.width = 16;
  spec.length = 16;
  spec.pages = 4;
  spec.rowsPerStrip = 1;
  return spec;
}

// 8 pages of 128 by 48 voxels, each with 6 strips of 8 rows and a 13-by-13 square of 255 on 0. At
// 8 bits that is 6144 bytes a page, 49152 in all.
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

bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error)
{
  TiffFileEdit edit(path);
  for (int p = 1; p <= static_cast<int>(edit.Pages()); ++p)
  {
    if (page != 0 && page != p)
      continue;
    // The entry stays SHORT only if it already was SHORT and the value fits 16 bits, else it
    // becomes LONG.
    const bool fitsShort = edit.Type(p, tag) == TIFF_SHORT && value <= 0xFFFF;
    edit.SetValue(p, tag, fitsShort ? TIFF_SHORT : TIFF_LONG, value);
  }
  return edit.Save(path, error);
}

bool PointLastPageTo(const std::string& path, int page, std::string& error)
{
  TiffFileEdit edit(path);
  // A missing page is kept as an error, and then Save writes nothing.
  edit.PointLastPageTo(page);
  return edit.Save(path, error);
}

bool LoopFirstPageToItself(const std::string& path, std::string& error)
{
  // Page 1 is the last page of a one-page file, so it ends up pointing to itself.
  return PointLastPageTo(path, 1, error);
}
