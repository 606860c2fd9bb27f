#ifndef TESTS_FOUNDATION_TIFF_DEFLATESTRIPSTACK_H
#define TESTS_FOUNDATION_TIFF_DEFLATESTRIPSTACK_H

// Small binary Deflate stacks written byte by byte, for what libtiff's writer
// does not make: a page's last strip that holds all RowsPerStrip rows (the
// rows past the page are zeros), streams of stored blocks (zlib level 0),
// streams holding more rows than the strip, and damaged bytes at known
// places; pages without a RowsPerStrip entry, and pages that all share one
// strip list of one stream. Classic little-endian TIFF, 8-bit grey.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct DeflateStripStack
{
  std::uint32_t width = 20, height = 15, rowsPerStrip = 8;
  std::uint32_t pages = 3;
  int level = 0;          // zlib's level: 0 gives stored blocks
  bool padLastStrip = true;  // the last strip holds all RowsPerStrip rows
  std::uint32_t extraRows = 0;  // rows of zeros past those in the last strip's stream
  std::uint32_t missingRows = 0;  // rows left out of the end of the first strip's stream
  bool rowsPerStripEntry = true;  // false: none (the strips still hold rowsPerStrip rows)
  bool noise = false;  // every voxel holds noise from 1 to 255 instead

  // Voxel (x, y) of page z (from 0): 255 on a cross through the page with a
  // square in its middle, 0 elsewhere, on every page alike; or noise.
  unsigned char Voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z) const
  {
    if (noise) {
      std::uint32_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
      h ^= h >> 13;
      h *= 0x5bd1e995u;
      h ^= h >> 15;
      return static_cast<unsigned char>(1 + h % 255);
    }
    const bool bar = y + 1 >= height / 2 && y <= height / 2 + 1;
    const bool post = x + 1 >= width / 2 && x <= width / 2;
    const bool square = x + 4 >= width / 2 && x <= width / 2 + 3 && y + 3 >= height / 2 &&
                        y <= height / 2 + 3;
    return bar || post || square ? 255 : 0;
  }
  std::vector<unsigned char> Voxels() const
  {
    std::vector<unsigned char> v;
    for (std::uint32_t z = 0; z < pages; ++z)
      for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
          v.push_back(Voxel(x, y, z));
    return v;
  }
};

// Two pages of 4096 x 4096 voxels, one strip each: the largest strips the
// check inflates whole, into a buffer of their 16 MiB of rows a thread.
inline DeflateStripStack StripsOfSixteenMebibytes()
{
  DeflateStripStack s;
  s.width = s.height = s.rowsPerStrip = 4096;
  s.padLastStrip = false;
  s.level = 6;
  s.pages = 2;
  return s;
}

// Where a strip's compressed bytes lie in the written file.
struct DeflateStripPlace
{
  std::uint32_t page, strip;  // from 0
  std::size_t offset, bytes;
};

// Appends `v` to `out` as `n` little-endian bytes.
inline void AppendLittleEndian(std::vector<unsigned char>& out, std::uint64_t v, int n)
{
  for (int i = 0; i < n; ++i)
    out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Appends the directory of a page of `strips` strips whose offsets and byte
// counts are the values (one strip) or lie at those places, and links it
// from the 4 bytes at `link` (the header's or the previous page's); returns
// the place of its own link. rowsPerStrip 0 writes no RowsPerStrip entry.
inline std::size_t AppendDeflatePageDirectory(std::vector<unsigned char>& out, std::size_t link,
                                              std::uint32_t width, std::uint32_t height,
                                              std::uint32_t rowsPerStrip, std::uint16_t compression,
                                              std::uint32_t strips, std::uint32_t offsets,
                                              std::uint32_t counts)
{
  if (out.size() % 2 != 0)
    out.push_back(0);
  for (int i = 0; i < 4; ++i)
    out[link + i] = static_cast<unsigned char>(out.size() >> (8 * i));
  struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
  std::vector<Entry> entries = {
      {256, 4, 1, width},
      {257, 4, 1, height},
      {258, 3, 1, 8},
      {259, 3, 1, compression},
      {262, 3, 1, 1},
      {273, 4, strips, offsets},
      {277, 3, 1, 1},
      {278, 4, 1, rowsPerStrip},
      {279, 4, strips, counts},
  };
  if (rowsPerStrip == 0)
    entries.erase(entries.begin() + 7);
  AppendLittleEndian(out, entries.size(), 2);
  for (const Entry& e : entries) {
    AppendLittleEndian(out, e.tag, 2);
    AppendLittleEndian(out, e.type, 2);
    AppendLittleEndian(out, e.count, 4);
    AppendLittleEndian(out, e.value, 4);
  }
  const std::size_t next = out.size();
  AppendLittleEndian(out, 0, 4);
  return next;
}

// The file's bytes; `places` receives every strip's place, page by page.
// compressionTag 1 writes the pages uncompressed, in the same strips.
inline std::vector<unsigned char> DeflateStripStackBytes(const DeflateStripStack& s,
                                                         std::vector<DeflateStripPlace>& places,
                                                         std::uint16_t compressionTag = 8)
{
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  places.clear();
  std::size_t link = 4;
  const std::uint32_t strips = (s.height + s.rowsPerStrip - 1) / s.rowsPerStrip;
  for (std::uint32_t z = 0; z < s.pages; ++z) {
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t k = 0; k < strips; ++k) {
      const std::uint32_t first = k * s.rowsPerStrip;
      std::uint32_t rows = std::min(s.rowsPerStrip, s.height - first);
      const bool last = k + 1 == strips;
      if (compressionTag != 1 && last && s.padLastStrip)
        rows = s.rowsPerStrip;
      if (compressionTag != 1 && last)
        rows += s.extraRows;
      if (compressionTag != 1 && k == 0)
        rows -= s.missingRows;
      std::vector<unsigned char> raw;
      raw.reserve(std::size_t(rows) * s.width);
      for (std::uint32_t y = first; y < first + rows; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x)
          raw.push_back(y < s.height ? s.Voxel(x, y, z) : 0);
      std::vector<unsigned char> packed = raw;
      if (compressionTag != 1) {
        uLongf size = compressBound(raw.size());
        packed.resize(size);
        compress2(packed.data(), &size, raw.data(), raw.size(), s.level);
        packed.resize(size);
      }
      offsets.push_back(static_cast<std::uint32_t>(out.size()));
      counts.push_back(static_cast<std::uint32_t>(packed.size()));
      places.push_back({z, k, out.size(), packed.size()});
      out.insert(out.end(), packed.begin(), packed.end());
    }
    if (out.size() % 2 != 0)
      out.push_back(0);
    const std::size_t offsetList = out.size();
    for (std::uint32_t v : offsets)
      AppendLittleEndian(out, v, 4);
    const std::size_t countList = out.size();
    for (std::uint32_t v : counts)
      AppendLittleEndian(out, v, 4);
    const bool one = strips == 1;
    link = AppendDeflatePageDirectory(
        out, link, s.width, s.height, s.rowsPerStripEntry ? s.rowsPerStrip : 0, compressionTag,
        strips, one ? offsets[0] : static_cast<std::uint32_t>(offsetList),
        one ? counts[0] : static_cast<std::uint32_t>(countList));
  }
  return out;
}

// A stack of `pages` pages of 1 x `rows` voxels in strips of one row, whose
// pages all point at one strip list in which every strip is the same stream
// of one voxel of 255: a small file of many strips (`rows` above 1).
inline std::vector<unsigned char> SharedStripListStackBytes(std::uint32_t pages,
                                                            std::uint32_t rows)
{
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const unsigned char voxel = 255;
  uLongf size = compressBound(1);
  std::vector<unsigned char> packed(size);
  compress2(packed.data(), &size, &voxel, 1, 6);
  const std::uint32_t stream = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), packed.begin(), packed.begin() + size);
  if (out.size() % 2 != 0)
    out.push_back(0);
  const std::uint32_t offsetList = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t k = 0; k < rows; ++k)
    AppendLittleEndian(out, stream, 4);
  const std::uint32_t countList = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t k = 0; k < rows; ++k)
    AppendLittleEndian(out, size, 4);
  std::size_t link = 4;
  for (std::uint32_t z = 0; z < pages; ++z)
    link = AppendDeflatePageDirectory(out, link, 1, rows, 1, 8, rows, offsetList, countList);
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

#endif
