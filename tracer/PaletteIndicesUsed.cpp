/*
 * Decodes every scanline of a palette page and marks in `used` each index that occurs. Only 8- or
 * 16-bit single-sample pages whose rows hold exactly width samples are decoded. False leaves the
 * caller to treat the whole map as used.
 */
#include "tracer/PaletteIndicesUsed.h"

#include <cstdint>
#include <cstring>

bool PaletteIndicesUsed(TIFF* tif, std::vector<bool>& used)
{
  std::uint16_t bitsPerSample = 1, samplesPerPixel = 1;
  std::uint32_t width = 0, rows = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
  const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
  if ((bitsPerSample != 8 && bitsPerSample != 16) || samplesPerPixel != 1 ||
      rowBytes != static_cast<std::uint64_t>(width) * (bitsPerSample / 8))
    return false;
  // One flag per possible index, 256 or 65536, so every decoded value has a slot.
  used.assign(std::size_t(1) << bitsPerSample, false);
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  for (std::uint32_t y = 0; y < rows; ++y)
  {
    // A decode error stops the scan and leaves `used` partial, so false tells the caller not to
    // rely on it.
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
      return false;
    if (bitsPerSample == 8)
      for (const unsigned char index : row)
        used[index] = true;
    else
      for (std::size_t x = 0; x < width; ++x)
      {
        std::uint16_t index;
        // memcpy reads each 16-bit index without assuming the row buffer is aligned for uint16_t.
        std::memcpy(&index, row.data() + 2 * x, sizeof(index));
        used[index] = true;
      }
  }
  return true;
}
