#include "foundation/tiff/DeflateStripCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include <libdeflate.h>

namespace {

// Deflate expands at most 1032-fold (258 bytes from two bits): a strip
// whose rows need more than that of its bytes cannot hold them, and a buffer
// larger than that is never filled.
constexpr std::uint64_t kLargestExpansion = 1032;

// Where a strip lies and what it must hold; taken from libtiff before the
// threads start, which only read the file.
struct StripPlace
{
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint32_t rows = 0;
  std::uint64_t needed = 0;  // bytes of its rows
};

struct StripOutcome
{
  int readError = 0;
  enum libdeflate_result result = LIBDEFLATE_SUCCESS;
  std::uint64_t inflated = 0;
  // Too few compressed bytes for the rows, whatever they hold.
  bool cannotHold = false;
  // A stream that ends before the bytes of the rows.
  bool tooFewBytes = false;
};

// Reads `bytes` bytes at `offset` of descriptor `fd`; errno, or EIO when the
// file ends first.
int ReadAt(int fd, std::uint64_t offset, std::uint64_t bytes, unsigned char* into)
{
  std::uint64_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, into + done, static_cast<std::size_t>(bytes - done),
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    done += static_cast<std::uint64_t>(n);
  }
  return 0;
}

struct Decompressor
{
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::string DeflateStripFault(TIFF* tif, int page)
{
  std::uint32_t rows = 0;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rows == 0 || rowsPerStrip == 0)
    return "";
  // A strip may hold all RowsPerStrip rows, even past the page's end (the
  // last strip, or the only one when RowsPerStrip exceeds the page's rows);
  // no more.
  const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
  const std::uint64_t fullBytes =
      rowBytes == 0 || rowsPerStrip <= UINT64_MAX / rowBytes ? rowBytes * rowsPerStrip
                                                              : UINT64_MAX;
  rowsPerStrip = std::min(rowsPerStrip, rows);
  const std::uint32_t stripsPerPlane = (rows + rowsPerStrip - 1) / rowsPerStrip;
  const std::uint32_t strips = TIFFNumberOfStrips(tif);
  std::uint32_t storedRowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &storedRowsPerStrip);
  const int fd = TIFFFileno(tif);

  // Separate planes repeat the strips of one plane per sample.
  std::vector<StripPlace> places(strips);
  for (std::uint32_t s = 0; s < strips; ++s) {
    StripPlace& p = places[s];
    p.offset = TIFFGetStrileOffset(tif, s);
    p.bytes = TIFFGetStrileByteCount(tif, s);
    p.rows = std::min(rowsPerStrip, rows - (s % stripsPerPlane) * rowsPerStrip);
    p.needed = TIFFVStripSize64(tif, p.rows);
  }
  std::vector<StripOutcome> outcomes(strips);
  // The strips inflate independently; each thread has its own decompressor
  // and buffer.
#pragma omp parallel
  {
    std::unique_ptr<libdeflate_decompressor, Decompressor> decompressor(
        libdeflate_alloc_decompressor());
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
#pragma omp for schedule(dynamic, 4)
    for (std::int64_t s = 0; s < static_cast<std::int64_t>(strips); ++s) {
      StripOutcome& o = outcomes[static_cast<std::size_t>(s)];
      const StripPlace& p = places[static_cast<std::size_t>(s)];
      if (p.needed > p.bytes * kLargestExpansion) {
        o.cannotHold = true;
        continue;
      }
      if (!decompressor) {
        o.readError = ENOMEM;
        continue;
      }
      const std::uint64_t capacity =
          std::min(fullBytes, std::max(p.needed, p.bytes * kLargestExpansion));
      try {
        in.resize(static_cast<std::size_t>(p.bytes));
        out.resize(static_cast<std::size_t>(capacity));
      } catch (const std::bad_alloc&) {
        o.readError = ENOMEM;
        continue;
      }
      o.readError = ReadAt(fd, p.offset, p.bytes, in.data());
      if (o.readError != 0)
        continue;
      std::size_t inflated = 0;
      o.result = libdeflate_zlib_decompress_ex(decompressor.get(), in.data(), in.size(),
                                               out.data(), out.size(), nullptr, &inflated);
      o.inflated = inflated;
      if (o.result == LIBDEFLATE_SUCCESS && o.inflated < p.needed)
        o.tooFewBytes = true;
    }
  }

  for (std::uint32_t s = 0; s < strips; ++s) {
    const StripOutcome& o = outcomes[s];
    const StripPlace& p = places[s];
    std::ostringstream why;
    if (o.readError != 0)
      why << "page " << page << " cannot be read (" << std::strerror(o.readError) << ")";
    else if (o.cannotHold)
      why << "page " << page << " is damaged: strip " << s + 1 << " of "
          << p.bytes << " bytes cannot hold the " << p.needed << " bytes of its " << p.rows
          << " rows";
    else if (o.tooFewBytes)
      why << "page " << page << " is damaged: strip " << s + 1
          << " does not decode (libdeflate: its stream ends after " << o.inflated
          << " bytes, its " << p.rows << " rows need " << p.needed << ")";
    else if (o.result == LIBDEFLATE_INSUFFICIENT_SPACE)
      why << "page " << page << " is damaged: strip " << s + 1
          << " does not decode (libdeflate: its stream holds more than the " << fullBytes
          << " bytes of " << storedRowsPerStrip << " rows)";
    else if (o.result != LIBDEFLATE_SUCCESS)
      why << "page " << page << " is damaged: strip " << s + 1
          << " does not decode (libdeflate: "
          << (o.result == LIBDEFLATE_BAD_DATA ? "bad data or Adler-32 checksum"
                                              : "the stream ends early")
          << ")";
    else
      continue;
    return why.str();
  }
  return "";
}
