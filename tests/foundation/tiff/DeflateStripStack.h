#ifndef TESTS_FOUNDATION_TIFF_DEFLATESTRIPSTACK_H
#define TESTS_FOUNDATION_TIFF_DEFLATESTRIPSTACK_H

// Small binary Deflate stacks written byte by byte, for what libtiff's writer
// does not make: a page's last strip that holds all RowsPerStrip rows (the
// rows past the page are zeros), streams of stored blocks (zlib level 0),
// streams holding more rows than the strip, and damaged bytes at known
// places. Classic little-endian TIFF, 8-bit grey, one strip list a page.
#include <zlib.h>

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

  // Voxel (x, y) of page z (from 0): 255 on a cross through the page with a
  // square in its middle, 0 elsewhere, on every page alike.
  unsigned char Voxel(std::uint32_t x, std::uint32_t y, std::uint32_t) const
  {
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

// Where a strip's compressed bytes lie in the written file.
struct DeflateStripPlace
{
  std::uint32_t page, strip;  // from 0
  std::size_t offset, bytes;
};

// The file's bytes; `places` receives every strip's place, page by page.
// compressionTag 1 writes the pages uncompressed, in the same strips.
inline std::vector<unsigned char> DeflateStripStackBytes(const DeflateStripStack& s,
                                                         std::vector<DeflateStripPlace>& places,
                                                         std::uint16_t compressionTag = 8)
{
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put = [&out](std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      out[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto append = [&out](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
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
      append(v, 4);
    const std::size_t countList = out.size();
    for (std::uint32_t v : counts)
      append(v, 4);
    put(link, out.size(), 4);
    struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
    const bool one = strips == 1;
    const Entry entries[] = {
        {256, 4, 1, s.width},
        {257, 4, 1, s.height},
        {258, 3, 1, 8},
        {259, 3, 1, compressionTag},
        {262, 3, 1, 1},
        {273, 4, strips, one ? offsets[0] : static_cast<std::uint32_t>(offsetList)},
        {277, 3, 1, 1},
        {278, 4, 1, s.rowsPerStrip},
        {279, 4, strips, one ? counts[0] : static_cast<std::uint32_t>(countList)},
    };
    append(sizeof(entries) / sizeof(entries[0]), 2);
    for (const Entry& e : entries) {
      append(e.tag, 2);
      append(e.type, 2);
      append(e.count, 4);
      append(e.value, 4);
    }
    link = out.size();
    append(0, 4);
  }
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

#endif
