/*
 * Lays out classic little-endian TIFF files in memory byte by byte. HandLaidStackBytes writes each
 * page's strips (raw, or zlib-packed by StripBytes with the page's level and row changes), then
 * its offset and count lists, then its directory. AppendPageDirectory writes the new directory's
 * offset into the previous 4-byte link and returns the place of its own link, so the pages chain
 * from the header's link at byte 4. SharedStripListStackBytes writes one stream and one pair of
 * lists that every page's directory points at.
 */
#include "HandLaidStack.h"

#include <zlib.h>

#include <algorithm>

#include "TiffPageRows.h"

namespace
{
// Appends `v` to `out` as `n` little-endian bytes.
void AppendLittleEndian(std::vector<unsigned char>& out, std::uint64_t v, int n)
{
  for (int i = 0; i < n; ++i)
    out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Appends the directory of a page of `strips` strips whose offsets and byte
// counts are the values (one strip) or lie at those places, and links it
// from the 4 bytes at `link` (the header's or the previous page's); returns
// the place of its own link. rowsPerStrip 0 writes no RowsPerStrip entry.
std::size_t AppendPageDirectory(std::vector<unsigned char>& out, std::size_t link,
                                std::uint32_t width, std::uint32_t height,
                                std::uint32_t rowsPerStrip, std::uint16_t compression,
                                std::uint32_t strips, std::uint32_t offsets, std::uint32_t counts)
{
  // Directories start on an even offset, as TIFF asks of them.
  if (out.size() % 2 != 0)
    out.push_back(0);
  // The directory starts at out.size(), and that offset goes into the link left by the header or
  // by the previous page.
  for (int i = 0; i < 4; ++i)
    out[link + i] = static_cast<unsigned char>(out.size() >> (8 * i));
  struct Entry
  {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  // Tags in ascending order, as TIFF directories require. Each value fills the 4-byte field low
  // byte first, which also puts a SHORT value in the field's first two bytes.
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
  for (const Entry& e : entries)
  {
    AppendLittleEndian(out, e.tag, 2);
    AppendLittleEndian(out, e.type, 2);
    AppendLittleEndian(out, e.count, 4);
    AppendLittleEndian(out, e.value, 4);
  }
  const std::size_t next = out.size();
  // A next-directory offset of 0 ends the chain unless the next page writes over it.
  AppendLittleEndian(out, 0, 4);
  return next;
}

// The stored bytes of strip k (from 0) of page p (at index z).
std::vector<unsigned char> StripBytes(const TiffPage& p, std::uint32_t z, std::uint32_t k,
                                      bool last)
{
  const bool deflate = p.compression != COMPRESSION_NONE;
  const std::uint32_t first = k * p.rowsPerStrip;
  // Rows the page still has from `first`: height 15 in strips of 8 gives 8 rows for strip 0 and 7
  // for strip 1.
  std::uint32_t rows = std::min(p.rowsPerStrip, p.height - first);
  // Padding, extra and missing rows change only Deflate strips; rows past the page's height are
  // written as zeros.
  if (deflate && last && p.handLaid.padLastStrip)
    rows = p.rowsPerStrip;
  if (deflate && last)
    rows += p.handLaid.extraRows;
  if (deflate && k == 0)
    rows -= p.handLaid.missingRows;
  std::vector<unsigned char> raw;
  raw.reserve(std::size_t(rows) * p.width);
  std::vector<unsigned char> row(p.width);
  for (std::uint32_t y = first; y < first + rows; ++y)
  {
    if (y < p.height)
      FillRow(row, p, y, z);
    else
      std::fill(row.begin(), row.end(), 0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  if (!deflate)
    return raw;
  uLongf size = compressBound(raw.size());
  std::vector<unsigned char> packed(size);
  // compressBound gives the largest size the packed stream can take, and compress2 sets `size` to
  // the real length, which the vector is cut to.
  compress2(packed.data(), &size, raw.data(), raw.size(), p.handLaid.level);
  packed.resize(size);
  return packed;
}
} // namespace

std::vector<unsigned char> HandLaidStackBytes(const std::vector<TiffPage>& pages,
                                              std::vector<StripPlace>& places)
{
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  places.clear();
  std::size_t link = 4;
  for (std::uint32_t z = 0; z < pages.size(); ++z)
  {
    const TiffPage& p = pages[z];
    // Strip count rounded up: height 15 in strips of 8 gives 2.
    const std::uint32_t strips = (p.height + p.rowsPerStrip - 1) / p.rowsPerStrip;
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t k = 0; k < strips; ++k)
    {
      const std::vector<unsigned char> packed = StripBytes(p, z, k, k + 1 == strips);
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
    // With one strip, the offset and the count themselves fit in the entries; with more, the
    // entries hold the places of the two lists.
    const bool one = strips == 1;
    link = AppendPageDirectory(out, link, p.width, p.height,
                               p.handLaid.rowsPerStripEntry ? p.rowsPerStrip : 0, p.compression,
                               strips, one ? offsets[0] : static_cast<std::uint32_t>(offsetList),
                               one ? counts[0] : static_cast<std::uint32_t>(countList));
  }
  return out;
}

std::vector<unsigned char> SharedStripListStackBytes(std::uint32_t pages, std::uint32_t rows)
{
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const unsigned char voxel = 255;
  uLongf size = compressBound(1);
  std::vector<unsigned char> packed(size);
  compress2(packed.data(), &size, &voxel, 1, 6);
  // The single stream sits right after the 8-byte header, at offset 8.
  const std::uint32_t stream = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), packed.begin(), packed.begin() + size);
  if (out.size() % 2 != 0)
    out.push_back(0);
  const std::uint32_t offsetList = static_cast<std::uint32_t>(out.size());
  // Every entry of the offset list points at the same stream and every count is its length, so
  // `rows` strips cost the bytes of one stream.
  for (std::uint32_t k = 0; k < rows; ++k)
    AppendLittleEndian(out, stream, 4);
  const std::uint32_t countList = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t k = 0; k < rows; ++k)
    AppendLittleEndian(out, size, 4);
  std::size_t link = 4;
  for (std::uint32_t z = 0; z < pages; ++z)
    link = AppendPageDirectory(out, link, 1, rows, 1, 8, rows, offsetList, countList);
  return out;
}
