#include "TiffPages.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
template <class T>
void FillRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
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

void FillRowOf(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
  const bool isFloat = p.sampleFormat == SAMPLEFORMAT_IEEEFP;
  const bool isSigned = p.sampleFormat == SAMPLEFORMAT_INT;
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
  const std::size_t voxelBytes = row.size() / p.width;
  const std::size_t tileRowBytes = voxelBytes * p.tileEdge;
  std::vector<unsigned char> tile(tileRowBytes * p.tileEdge);
  for (std::uint32_t ty = 0; ty < p.height; ty += p.tileEdge)
    for (std::uint32_t tx = 0; tx < p.width; tx += p.tileEdge)
    {
      std::fill(tile.begin(), tile.end(), 0);
      for (std::uint32_t y = ty; y < ty + p.tileEdge && y < p.height; ++y)
      {
        FillRowOf(row, p, y);
        const std::size_t from = tx * voxelBytes;
        const std::size_t bytes = std::min(tileRowBytes, row.size() - from);
        std::memcpy(tile.data() + (y - ty) * tileRowBytes, row.data() + from, bytes);
      }
      if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0)
        return false;
    }
  return true;
}
} // namespace

bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error)
{
  TIFF* tif = TIFFOpen(path.c_str(), "w");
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
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 p.samplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, p.subfileType);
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
      continue;
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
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
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[8];
  if (!file.read(reinterpret_cast<char*>(header), 8) || header[0] != 'I')
  {
    error = path + " is no little-endian TIFF file";
    return false;
  }
  const std::uint32_t ifd = header[4] | header[5] << 8 | header[6] << 16 |
                            static_cast<std::uint32_t>(header[7]) << 24;
  unsigned char count[2];
  file.seekg(ifd);
  if (!file.read(reinterpret_cast<char*>(count), 2))
  {
    error = "cannot read the first page of " + path;
    return false;
  }
  const std::uint32_t next = ifd + 2 + 12 * (count[0] | count[1] << 8);
  const unsigned char self[4] = {static_cast<unsigned char>(ifd), static_cast<unsigned char>(ifd >> 8),
                                 static_cast<unsigned char>(ifd >> 16),
                                 static_cast<unsigned char>(ifd >> 24)};
  file.seekp(next);
  file.write(reinterpret_cast<const char*>(self), 4);
  return static_cast<bool>(file);
}

namespace
{
std::uint32_t Little(const unsigned char* b, int bytes)
{
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | b[i];
  return v;
}

void PutLittle(unsigned char* b, std::uint32_t v, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    b[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The whole file, and the offsets of its directories in chain order.
bool ReadPages(const std::string& path, std::string& bytes, std::vector<std::uint32_t>& pages,
               std::string& error)
{
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || b[0] != 'I')
  {
    error = path + " is no little-endian TIFF file";
    return false;
  }
  for (std::uint32_t at = Little(b + 4, 4); at != 0;
       at = Little(b + at + 2 + 12 * Little(b + at, 2), 4))
  {
    if (at + 2 > bytes.size() || at + 6 + 12 * Little(b + at, 2) > bytes.size() ||
        pages.size() > 4096)
    {
      error = "the page chain of " + path + " is broken or loops";
      return false;
    }
    pages.push_back(at);
  }
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out)
    error = "cannot rewrite " + path;
  return static_cast<bool>(out);
}
} // namespace

bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error)
{
  std::string bytes;
  std::vector<std::uint32_t> pages;
  if (!ReadPages(path, bytes, pages, error))
    return false;
  auto* b = reinterpret_cast<unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < pages.size(); ++i)
  {
    if (page != 0 && static_cast<std::size_t>(page) != i + 1)
      continue;
    bool found = false;
    for (std::uint32_t e = 0; e < Little(b + pages[i], 2); ++e)
    {
      unsigned char* entry = b + pages[i] + 2 + 12 * e;
      if (Little(entry, 2) != tag)
        continue;
      const bool fitsShort = Little(entry + 2, 2) == TIFF_SHORT && value <= 0xFFFF;
      PutLittle(entry + 2, fitsShort ? TIFF_SHORT : TIFF_LONG, 2);
      PutLittle(entry + 4, 1, 4);
      PutLittle(entry + 8, 0, 4);
      PutLittle(entry + 8, value, fitsShort ? 2 : 4);
      found = true;
    }
    if (!found)
    {
      error = "page " + std::to_string(i + 1) + " of " + path + " has no tag " +
              std::to_string(tag);
      return false;
    }
  }
  return WriteWhole(path, bytes, error);
}

bool PointLastPageTo(const std::string& path, int page, std::string& error)
{
  std::string bytes;
  std::vector<std::uint32_t> pages;
  if (!ReadPages(path, bytes, pages, error))
    return false;
  if (page < 1 || static_cast<std::size_t>(page) > pages.size())
  {
    error = path + " has no page " + std::to_string(page);
    return false;
  }
  auto* b = reinterpret_cast<unsigned char*>(bytes.data());
  const std::uint32_t last = pages.back();
  PutLittle(b + last + 2 + 12 * Little(b + last, 2), pages[page - 1], 4);
  return WriteWhole(path, bytes, error);
}
