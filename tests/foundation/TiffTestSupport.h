#ifndef TESTS_FOUNDATION_TIFFTESTSUPPORT_H
#define TESTS_FOUNDATION_TIFFTESTSUPPORT_H

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FileContents.h"
#include "ScratchFolder.h"
#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

// A 3-D cube of the given size and spacing whose voxel (x, y, z) holds
// value(x, y, z).
inline void FillCube(DataCube& cube, int nx, int ny, int nz, double dx, double dy, double dz,
                     const std::function<float(int, int, int)>& value)
{
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({nx, ny, nz}), MakeVector<double>({dx, dy, dz}));
  cube.MallocCube();
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        cube(x, y, z) = value(x, y, z);
}

// Little-endian fields of a classic TIFF file, as libtiff writes them on
// this machine.
inline uint32_t ReadU32(const std::vector<unsigned char>& b, std::size_t at)
{
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void WriteU32(std::vector<unsigned char>& b, std::size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// File offsets of the directories of a classic little-endian TIFF and of
// the next-directory field of each.
struct DirectoryChain
{
  std::vector<uint32_t> directories;
  std::vector<std::size_t> nextFields;

  explicit DirectoryChain(const std::vector<unsigned char>& b)
  {
    uint32_t at = ReadU32(b, 4);
    while (at != 0 && directories.size() < 1000 && at + 2u <= b.size()) {
      directories.push_back(at);
      const std::size_t entries = b[at] | (b[at + 1] << 8);
      nextFields.push_back(at + 2 + 12 * entries);
      at = ReadU32(b, nextFields.back());
    }
  }
};

// Offset of the value field of `tag` in the directory at `directory`, or 0
// when the directory has no such entry.
inline std::size_t TagValueField(const std::vector<unsigned char>& b, uint32_t directory,
                                 uint16_t tag)
{
  const std::size_t entries = b[directory] | (b[directory + 1] << 8);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t entry = directory + 2 + 12 * e;
    if ((b[entry] | (b[entry + 1] << 8)) == tag)
      return entry + 8;
  }
  return 0;
}

// Runs a Python script with the system's interpreter (numpy and tifffile
// installed by scripts/setup.sh); its output goes to `output`.
inline int RunPython(const std::string& script, const std::string& scriptPath,
                     std::string& output)
{
  {
    std::ofstream out(scriptPath);
    out << script;
  }
  const std::string outputPath = scriptPath + ".out";
  const std::string command =
      "/usr/bin/python3 '" + scriptPath + "' > '" + outputPath + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::vector<unsigned char> bytes = FileBytes(outputPath);
  output.assign(bytes.begin(), bytes.end());
  return status;
}

// A stack written directly with libtiff, as another program would write it.
struct StackSpec
{
  uint32_t width = 9;
  uint32_t length = 7;
  uint32_t pages = 3;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t predictor = PREDICTOR_NONE;  // written for other values only
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;  // written for other values only
  uint32_t rowsPerStrip = 3;
  uint16_t bitsPerSample = 8;
  uint16_t samplesPerPixel = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint32_t tileSize = 0;  // 0: strips
  std::string software;   // empty: no Software tag
  std::string description;  // empty: no ImageDescription tag
  // Page whose bits per sample differ (the other pages keep bitsPerSample).
  uint32_t oddPage = UINT32_MAX;
  uint16_t oddPageBits = 16;
};

// Four pages of 16 x 16 voxels in strips of one row: the stack whose strip
// lists the hostile-file tests rewrite.
inline StackSpec RowStripStack()
{
  StackSpec spec;
  spec.width = 16;
  spec.length = 16;
  spec.pages = 4;
  spec.rowsPerStrip = 1;
  return spec;
}

// Byte of voxel (x, y, z) in the stacks of StackSpec: differs between
// neighbouring voxels and between pages.
inline unsigned char PatternByte(uint32_t x, uint32_t y, uint32_t z)
{
  return static_cast<unsigned char>((x + 3 * y + 41 * z) % 251);
}

// Every voxel of the cube holds its PatternByte, read as byte / 255.
inline void ExpectPatternValues(DataCube& cube)
{
  for (int z = 0; z < cube.size[3]; ++z)
    for (int y = 0; y < cube.size[2]; ++y)
      for (int x = 0; x < cube.size[1]; ++x)
        ASSERT_EQ(cube(x, y, z), PatternByte(x, y, z) / 255.0f)
            << "at " << x << "," << y << "," << z;
}

inline bool WriteStack(const std::string& path, const StackSpec& spec)
{
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr)
    return false;
  bool ok = true;
  for (uint32_t z = 0; ok && z < spec.pages; ++z) {
    const uint16_t bits = z == spec.oddPage ? spec.oddPageBits : spec.bitsPerSample;
    const uint32_t bytesPerSample = bits / 8;
    const uint32_t pixelBytes = bytesPerSample * spec.samplesPerPixel;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.length);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
    if (spec.predictor != PREDICTOR_NONE)
      TIFFSetField(tif, TIFFTAG_PREDICTOR, spec.predictor);
    if (spec.sampleFormat != SAMPLEFORMAT_UINT)
      TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, spec.sampleFormat);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    if (spec.samplesPerPixel == 2) {
      const uint16_t extra[] = {EXTRASAMPLE_UNSPECIFIED};
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!spec.software.empty())
      TIFFSetField(tif, TIFFTAG_SOFTWARE, spec.software.c_str());
    if (!spec.description.empty())
      TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, spec.description.c_str());
    std::vector<unsigned char> page(std::size_t(spec.width) * spec.length * pixelBytes);
    for (uint32_t y = 0; y < spec.length; ++y)
      for (uint32_t x = 0; x < spec.width; ++x)
        for (uint32_t b = 0; b < pixelBytes; ++b)
          page[(std::size_t(y) * spec.width + x) * pixelBytes + b] = PatternByte(x, y, z);
    if (spec.tileSize > 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, spec.tileSize);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, spec.tileSize);
      std::vector<unsigned char> tile(std::size_t(spec.tileSize) * spec.tileSize * pixelBytes);
      for (uint32_t t = 0; ok && t < TIFFNumberOfTiles(tif); ++t)
        ok = TIFFWriteEncodedTile(tif, t, tile.data(), tile.size()) >= 0;
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
      const std::size_t rowBytes = std::size_t(spec.width) * pixelBytes;
      for (uint32_t s = 0; ok && s < TIFFNumberOfStrips(tif); ++s) {
        const uint32_t first = s * spec.rowsPerStrip;
        const uint32_t rows = std::min(spec.rowsPerStrip, spec.length - first);
        ok = TIFFWriteEncodedStrip(tif, s, page.data() + first * rowBytes, rows * rowBytes) >= 0;
      }
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

#endif
