/*
 * Produces the bytes of each row of a TiffPage from its fill kind, shared by both stack writers so
 * they store the same voxels. FillRow dispatches on TiffVoxels. Square rows are typed by bits per
 * sample and sample format; the other kinds are written byte by byte. StackBytes joins every row
 * of every page, which gives the bytes a reader of the stack should get back.
 */
#include "TiffPageRows.h"

#include <cstring>

namespace
{
template <class T>
void FillSquareRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
  // The square is centred on (width/2, height/2) and spans 2h+1 voxels a side. For example, width
  // 16 with h 2 covers x from 6 to 10.
  const int cx = static_cast<int>(p.width / 2), cy = static_cast<int>(p.height / 2);
  const int h = p.squareHalfEdge;
  for (std::uint32_t x = 0; x < p.width; ++x)
  {
    const bool inSquare = h > 0 && static_cast<int>(x) >= cx - h && static_cast<int>(x) <= cx + h &&
                          static_cast<int>(y) >= cy - h && static_cast<int>(y) <= cy + h;
    // Every sample of a voxel gets the same value, converted from double to the sample type.
    const T v = static_cast<T>(inSquare ? p.foreground : p.value);
    for (int s = 0; s < p.samplesPerPixel; ++s)
      std::memcpy(row.data() + (x * p.samplesPerPixel + s) * sizeof(T), &v, sizeof(T));
  }
}

void FillSquareRowOf(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y)
{
  const bool isFloat = p.sampleFormat == SAMPLEFORMAT_IEEEFP;
  const bool isSigned = p.sampleFormat == SAMPLEFORMAT_INT;
  // 8- or 16-bit float pages are filled as unsigned. Other depths leave the row's bytes as they
  // were.
  switch (p.bitsPerSample)
  {
  case 8:
    isSigned ? FillSquareRow<std::int8_t>(row, p, y) : FillSquareRow<std::uint8_t>(row, p, y);
    break;
  case 16:
    isSigned ? FillSquareRow<std::int16_t>(row, p, y) : FillSquareRow<std::uint16_t>(row, p, y);
    break;
  case 32:
    if (isFloat)
      FillSquareRow<float>(row, p, y);
    else
      isSigned ? FillSquareRow<std::int32_t>(row, p, y) : FillSquareRow<std::uint32_t>(row, p, y);
    break;
  default:
    break;
  }
}

// Every byte of a voxel holds its pattern byte; pages of fewer than 8 bits
// hold the pattern byte of each byte's place.
void FillPatternRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y,
                    std::uint32_t z)
{
  // 1- or 4-bit single-sample pages give 0 here, so each byte takes its own index. For example,
  // 16-bit RGB gives 6 bytes per voxel, and bytes 0 to 5 hold PatternByte(0, y, z).
  const std::size_t voxelBytes = std::size_t(p.samplesPerPixel) * p.bitsPerSample / 8;
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = voxelBytes == 0 ? PatternByte(static_cast<std::uint32_t>(i), y, z)
                             : PatternByte(static_cast<std::uint32_t>(i / voxelBytes), y, z);
}

unsigned char CrossVoxel(const TiffPage& p, std::uint32_t x, std::uint32_t y)
{
  const std::uint32_t width = p.width, height = p.height;
  // The bar spans rows height/2-1 to height/2+1 and the post spans columns width/2-1 and width/2.
  // The square spans x from width/2-4 to width/2+3 and y from height/2-3 to height/2+3. Adding to
  // the left side keeps the unsigned values from wrapping below 0.
  const bool bar = y + 1 >= height / 2 && y <= height / 2 + 1;
  const bool post = x + 1 >= width / 2 && x <= width / 2;
  const bool square = x + 4 >= width / 2 && x <= width / 2 + 3 && y + 3 >= height / 2 &&
                      y <= height / 2 + 3;
  return bar || post || square ? 255 : 0;
}

// The coordinates are mixed into one hash and mapped to 1 to 255, so a noise voxel is never 0.
unsigned char NoiseVoxel(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<unsigned char>(1 + h % 255);
}
} // namespace

std::size_t RowBytes(const TiffPage& p)
{
  // Rounds up to whole bytes: for example, 10 one-bit voxels give (10 + 7) / 8 = 2 bytes.
  return (std::size_t(p.width) * p.samplesPerPixel * p.bitsPerSample + 7) / 8;
}

void FillRow(std::vector<unsigned char>& row, const TiffPage& p, std::uint32_t y, std::uint32_t z)
{
  switch (p.fill)
  {
  case TiffVoxels::Square:
    FillSquareRowOf(row, p, y);
    break;
  case TiffVoxels::Pattern:
    FillPatternRow(row, p, y, z);
    break;
  case TiffVoxels::Cross:
    // Cross and Noise write one byte per voxel, which fits 8-bit single-sample pages only.
    for (std::uint32_t x = 0; x < p.width; ++x)
      row[x] = CrossVoxel(p, x, y);
    break;
  case TiffVoxels::Noise:
    for (std::uint32_t x = 0; x < p.width; ++x)
      row[x] = NoiseVoxel(x, y, z);
    break;
  case TiffVoxels::Given:
    // `voxels` must hold `height` rows of RowBytes each, and row y starts at y * RowBytes.
    std::memcpy(row.data(), p.voxels.data() + std::size_t(y) * row.size(), row.size());
    break;
  }
}

std::vector<unsigned char> StackBytes(const std::vector<TiffPage>& pages)
{
  std::vector<unsigned char> bytes;
  for (std::uint32_t z = 0; z < pages.size(); ++z)
  {
    // A row buffer sized for each page lets pages of different widths or depths share one stack.
    std::vector<unsigned char> row(RowBytes(pages[z]));
    for (std::uint32_t y = 0; y < pages[z].height; ++y)
    {
      FillRow(row, pages[z], y, z);
      bytes.insert(bytes.end(), row.begin(), row.end());
    }
  }
  return bytes;
}
