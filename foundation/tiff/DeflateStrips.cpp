#include "foundation/tiff/DeflateStrips.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

#include <libdeflate.h>

#include "foundation/tiff/TiffDirectoryEntries.h"

namespace {

// Deflate expands at most 1032-fold (258 bytes from two bits): a strip
// whose rows need more than that of its bytes cannot hold them, and a buffer
// larger than that is never filled.
constexpr std::uint64_t kLargestExpansion = 1032;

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

struct FreeDecompressor
{
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

void DeflateStrips::AddCurrentPage(TIFF* tif, int page)
{
  std::uint32_t rows = 0;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rows == 0 || rowsPerStrip == 0)
    return;
  // A strip may hold all RowsPerStrip rows, even past the page's end (the
  // last strip, or the only one when RowsPerStrip exceeds the page's rows);
  // no more.
  const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
  const std::uint64_t fullBytes =
      rowBytes == 0 || rowsPerStrip <= UINT64_MAX / rowBytes ? rowBytes * rowsPerStrip
                                                              : UINT64_MAX;
  const std::uint32_t pageRowsPerStrip = std::min(rowsPerStrip, rows);
  // Separate planes repeat the strips of one plane per sample.
  const std::uint32_t stripsPerPlane = (rows + pageRowsPerStrip - 1) / pageRowsPerStrip;
  const std::uint32_t count = TIFFNumberOfStrips(tif);
  const int fd = TIFFFileno(tif);
  for (std::uint32_t s = 0; s < count; ++s) {
    Strip strip;
    strip.fd = fd;
    strip.page = page;
    strip.strip = s;
    strip.offset = TIFFGetStrileOffset(tif, s);
    strip.bytes = TIFFGetStrileByteCount(tif, s);
    strip.rows = std::min(pageRowsPerStrip, rows - (s % stripsPerPlane) * pageRowsPerStrip);
    strip.needed = TIFFVStripSize64(tif, strip.rows);
    strip.fullBytes = std::max(fullBytes, strip.needed);
    strip.rowsPerStrip = rowsPerStrip;
    strips_.push_back(strip);
  }
}

DeflateStrips::Fault DeflateStrips::Verify()
{
  const std::int64_t begin = static_cast<std::int64_t>(verified_);
  const std::int64_t end = static_cast<std::int64_t>(strips_.size());
  // The strips inflate independently; each thread has its own decompressor
  // and buffers.
#pragma omp parallel if (end - begin > 1)
  {
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
        libdeflate_alloc_decompressor());
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
#pragma omp for schedule(dynamic, 8)
    for (std::int64_t i = begin; i < end; ++i) {
      Strip& s = strips_[static_cast<std::size_t>(i)];
      if (s.needed > s.bytes * kLargestExpansion) {
        s.cannotHold = true;
        continue;
      }
      const std::uint64_t capacity = std::min(s.fullBytes, s.bytes * kLargestExpansion);
      try {
        if (!decompressor)
          throw std::bad_alloc();
        in.resize(static_cast<std::size_t>(s.bytes));
        if (out.size() < capacity)
          out.resize(static_cast<std::size_t>(capacity));
      } catch (const std::bad_alloc&) {
        s.readError = ENOMEM;
        continue;
      }
      s.readError = ReadAt(s.fd, s.offset, s.bytes, in.data());
      if (s.readError != 0)
        continue;
      std::size_t inflated = 0;
      s.result = libdeflate_zlib_decompress_ex(decompressor.get(), in.data(), in.size(),
                                               out.data(), static_cast<std::size_t>(capacity),
                                               nullptr, &inflated);
      s.inflated = inflated;
    }
  }
  for (std::size_t i = verified_; i < strips_.size(); ++i) {
    const Strip& s = strips_[i];
    if (s.result == LIBDEFLATE_SUCCESS && s.inflated > s.needed &&
        (pagesWithRowsPastTheEnd_.empty() || pagesWithRowsPastTheEnd_.back() != s.page))
      pagesWithRowsPastTheEnd_.push_back(s.page);
    if (first_.page != 0)
      continue;
    const std::string why = Reason(s);
    if (!why.empty())
      first_ = {s.page, why};
  }
  verified_ = strips_.size();
  return first_;
}

std::string DeflateStrips::FaultBefore(int walkFaultPage)
{
  const Fault fault = Verify();
  if (fault.page != 0 && (walkFaultPage == 0 || fault.page <= walkFaultPage))
    return fault.reason;
  return "";
}

bool DeflateStrips::HoldsRowsPastPage(int page) const
{
  return std::binary_search(pagesWithRowsPastTheEnd_.begin(), pagesWithRowsPastTheEnd_.end(), page);
}

std::string DeflateStrips::Reason(const Strip& s) const
{
  std::ostringstream why;
  const std::string damaged = "page " + std::to_string(s.page) + " is damaged: strip " +
                              std::to_string(s.strip + 1);
  if (s.readError != 0)
    why << PageReadFault(s.page, s.readError);
  else if (s.cannotHold)
    why << damaged << " of " << s.bytes << " bytes cannot hold the " << s.needed
        << " bytes of its " << s.rows << " rows";
  else if (s.result == LIBDEFLATE_INSUFFICIENT_SPACE)
    why << damaged << " does not decode (libdeflate: its stream holds more than the "
        << s.fullBytes << " bytes of " << s.rowsPerStrip << " rows)";
  else if (s.result != LIBDEFLATE_SUCCESS)
    why << damaged << " does not decode (libdeflate: "
        << (s.result == LIBDEFLATE_BAD_DATA ? "bad data or Adler-32 checksum"
                                            : "the stream ends early")
        << ")";
  else if (s.inflated < s.needed)
    why << damaged << " does not decode (libdeflate: its stream ends after " << s.inflated
        << " bytes, its " << s.rows << " rows need " << s.needed << ")";
  return why.str();
}
