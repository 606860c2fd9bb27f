#include "foundation/tiff/DeflateStrips.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <sstream>

#include <libdeflate.h>

#include "foundation/tiff/TiffDirectoryEntries.h"
#include "foundation/tiff/ZlibStreamLength.h"

namespace {

// Deflate expands at most 1032-fold (258 bytes from two bits): a strip
// whose rows need more than that of its bytes cannot hold them, and a buffer
// larger than that is never filled.
constexpr std::uint64_t kLargestExpansion = 1032;

// A strip whose rows and compressed bytes are no larger than this is
// inflated whole by libdeflate; larger ones are followed in pieces by zlib.
constexpr std::uint64_t kWholeStrip = std::uint64_t(16) << 20;

// Strips gathered before they are verified: about 100 bytes each.
constexpr std::size_t kBatch = 4096;

struct FreeDecompressor
{
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A buffer that grows to the largest size asked of it, without filling it.
class Scratch
{
public:
  unsigned char* Reserve(std::uint64_t bytes)
  {
    if (bytes > size_) {
      data_.reset();
      size_ = 0;
      data_.reset(new unsigned char[static_cast<std::size_t>(bytes)]);
      size_ = bytes;
    }
    return data_.get();
  }

private:
  std::unique_ptr<unsigned char[]> data_;
  std::uint64_t size_ = 0;
};

}  // namespace

// One thread's decompressors and buffers.
class DeflateStrips::Inflater
{
public:
  Inflater() : decompressor_(libdeflate_alloc_decompressor())
  {
    if (!decompressor_)
      throw std::bad_alloc();
  }

  void Inflate(Strip& s)
  {
    if (s.needed > s.bytes * kLargestExpansion) {
      s.cannotHold = true;
      return;
    }
    if (s.needed > kWholeStrip || s.bytes > kWholeStrip) {
      Take(s, Zlib().Follow(s.fd, s.offset, s.bytes, s.fullBytes));
      return;
    }
    unsigned char* in = in_.Reserve(s.bytes);
    s.readError = ReadAt(s.fd, s.offset, s.bytes, in);
    if (s.readError != 0)
      return;
    // Room for the strip's rows and some padding past the page; a stream
    // that fills it is followed on by zlib.
    const std::uint64_t capacity = std::min(
        {s.fullBytes, s.needed + ZlibStreamLength::kPiece, s.bytes * kLargestExpansion});
    std::size_t inflated = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor_.get(), in, static_cast<std::size_t>(s.bytes), out_.Reserve(capacity),
        static_cast<std::size_t>(capacity), nullptr, &inflated);
    s.inflated = inflated;
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE && capacity < s.fullBytes)
      Take(s, Zlib().Follow(in, static_cast<std::size_t>(s.bytes), s.fullBytes));
    else if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
      s.pastFullBytes = true;
    else if (result != LIBDEFLATE_SUCCESS)
      s.damaged = true;
  }

private:
  ZlibStreamLength& Zlib()
  {
    if (!zlib_)
      zlib_ = std::make_unique<ZlibStreamLength>();
    return *zlib_;
  }

  static void Take(Strip& s, const ZlibStreamLength::Length& length)
  {
    s.readError = length.readError;
    s.damaged = length.damaged;
    s.pastFullBytes = length.pastLimit;
    s.inflated = length.bytes;
  }

  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
  Scratch in_, out_;
  std::unique_ptr<ZlibStreamLength> zlib_;
};

std::string DeflateStrips::AddCurrentPage(TIFF* tif, int page)
{
  std::uint32_t rows = 0;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (first_.page != 0 || rows == 0 || rowsPerStrip == 0)
    return first_.reason;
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
  for (std::uint32_t s = 0; s < count && first_.page == 0; ++s) {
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
    if (strips_.size() >= kBatch)
      Verify();
  }
  return first_.reason;
}

DeflateStrips::Fault DeflateStrips::Verify()
{
  const std::int64_t count = static_cast<std::int64_t>(strips_.size());
  // The strips inflate independently; each thread has its own decompressors
  // and buffers.
#pragma omp parallel if (count > 1)
  {
    std::unique_ptr<Inflater> inflater;
#pragma omp for schedule(dynamic, 8)
    for (std::int64_t i = 0; i < count; ++i) {
      Strip& s = strips_[static_cast<std::size_t>(i)];
      try {
        if (!inflater)
          inflater = std::make_unique<Inflater>();
        inflater->Inflate(s);
      } catch (const std::bad_alloc&) {
        s.outOfMemory = true;
      }
    }
  }
  const bool outOfMemory =
      std::any_of(strips_.begin(), strips_.end(), [](const Strip& s) { return s.outOfMemory; });
  if (outOfMemory) {
    strips_.clear();
    throw std::bad_alloc();
  }
  for (const Strip& s : strips_) {
    if (!s.damaged && !s.pastFullBytes && s.readError == 0 && !s.cannotHold &&
        s.inflated > s.needed &&
        (pagesWithRowsPastTheEnd_.empty() || pagesWithRowsPastTheEnd_.back() != s.page))
      pagesWithRowsPastTheEnd_.push_back(s.page);
    if (first_.page != 0)
      continue;
    const std::string why = Reason(s);
    if (!why.empty())
      first_ = {s.page, why};
  }
  strips_.clear();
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
  else if (s.damaged)
    why << damaged << " does not decode (libdeflate: bad data or Adler-32 checksum)";
  else if (s.pastFullBytes)
    why << damaged << " does not decode (libdeflate: its stream holds more than the "
        << s.fullBytes << " bytes of " << s.rowsPerStrip << " rows)";
  else if (s.inflated < s.needed)
    why << damaged << " does not decode (libdeflate: its stream ends after " << s.inflated
        << " bytes, its " << s.rows << " rows need " << s.needed << ")";
  return why.str();
}
