#include "tracer/StackStructureCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tiffio.h>

namespace
{
// What a page tells about its voxels.
struct PageLayout
{
  std::uint32_t width = 0, height = 0;
  std::uint16_t samplesPerPixel = 1, bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t subfileType = 0;
  bool tiled = false;
  std::uint32_t rowsPerStrip = 0;
  // Strips the page's size needs, and the strip offsets and byte counts its
  // directory lists (libtiff pads short lists with zeros and only warns, up
  // to a million strips; it refuses to open longer pages).
  std::uint64_t stripsNeeded = 0, stripOffsetsListed = 0, stripByteCountsListed = 0;
};

bool HasTiffSignature(const char* path)
{
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  if (!in.read(head, sizeof(head)))
    return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
                      head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 &&
                   (head[3] == 42 || head[3] == 43);
  return little || big;
}

// Keeps the first error libtiff reports for this file; warnings are dropped
// (ITK's reader prints its own).
int RememberError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
  auto* error = static_cast<std::string*>(userData);
  if (error->empty())
  {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    *error = module != nullptr ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
  return 1;
}

// Reads an unsigned number of `bytes` bytes in the file's byte order.
bool ReadNumber(std::ifstream& in, int bytes, bool bigEndian, std::uint64_t& value)
{
  unsigned char b[8];
  if (!in.read(reinterpret_cast<char*>(b), bytes))
    return false;
  value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(b[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
  return true;
}

// Field widths of the file's directories, and a stream placed at the start
// of the directory at `offset` (its entry count).
struct RawDirectory
{
  RawDirectory(TIFF* tif, const char* path, std::uint64_t offset) : in(path, std::ios::binary)
  {
    bigEndian = TIFFIsBigEndian(tif) != 0;
    if (TIFFIsBigTIFF(tif) != 0)
    {
      countBytes = 8;
      entryBytes = 20;
      offsetBytes = 8;
    }
    in.seekg(static_cast<std::streamoff>(offset));
  }
  std::ifstream in;
  bool bigEndian = false;
  int countBytes = 2, entryBytes = 12, offsetBytes = 4;
};

// libtiff ends a page chain that loops with a warning only, as if it had
// ended there: the last page read still points to a further page. The
// caller keeps that page's offset: after the chain has ended libtiff's
// current offset is 0, and the file header is no directory.
bool LastPagePointsFurther(TIFF* tif, const char* path, std::uint64_t lastPageOffset)
{
  RawDirectory dir(tif, path, lastPageOffset);
  std::uint64_t entries = 0, next = 0;
  if (!ReadNumber(dir.in, dir.countBytes, dir.bigEndian, entries))
    return false;
  dir.in.seekg(static_cast<std::streamoff>(entries * dir.entryBytes), std::ios::cur);
  return ReadNumber(dir.in, dir.offsetBytes, dir.bigEndian, next) && next != 0;
}

// What the current page's directory itself says, where libtiff hands out
// something else: the old form of the subfile type (tag 255), which it drops,
// the lengths of the strip lists, which it pads, and the rows per strip, which
// it changes when it cuts one uncompressed strip into smaller ones.
struct RawEntries
{
  std::uint64_t oldSubfileType = 0; // 0 when absent
  // Lengths of the strip lists; -1 when the entry was not found.
  std::int64_t stripOffsets = -1, stripByteCounts = -1;
  std::uint64_t rowsPerStrip = 0; // 0 when absent: one strip
};

RawEntries RawEntriesOfCurrentPage(TIFF* tif, const char* path)
{
  RawEntries raw;
  RawDirectory dir(tif, path, TIFFCurrentDirOffset(tif));
  std::uint64_t entries = 0;
  if (!ReadNumber(dir.in, dir.countBytes, dir.bigEndian, entries))
    return raw;
  const std::streamoff first = dir.in.tellg();
  for (std::uint64_t e = 0; e < entries && e < 4096; ++e)
  {
    std::uint64_t tag = 0, type = 0, count = 0, value = 0;
    dir.in.seekg(first + static_cast<std::streamoff>(e * dir.entryBytes));
    if (!ReadNumber(dir.in, 2, dir.bigEndian, tag) || !ReadNumber(dir.in, 2, dir.bigEndian, type) ||
        !ReadNumber(dir.in, dir.offsetBytes, dir.bigEndian, count))
      break;
    // A single value sits at the start of its field.
    const int valueBytes = type == TIFF_LONG ? 4 : type == TIFF_LONG8 ? 8 : 2;
    if (valueBytes > dir.offsetBytes || !ReadNumber(dir.in, valueBytes, dir.bigEndian, value))
      continue;
    if (tag == TIFFTAG_OSUBFILETYPE)
      raw.oldSubfileType = value;
    else if (tag == TIFFTAG_ROWSPERSTRIP && count == 1)
      raw.rowsPerStrip = value;
    else if (tag == TIFFTAG_STRIPOFFSETS && count <= INT64_MAX)
      raw.stripOffsets = static_cast<std::int64_t>(count);
    else if (tag == TIFFTAG_STRIPBYTECOUNTS && count <= INT64_MAX)
      raw.stripByteCounts = static_cast<std::int64_t>(count);
  }
  return raw;
}

PageLayout LayoutOfCurrentPage(TIFF* tif, const char* path)
{
  PageLayout p;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &p.subfileType);
  std::uint16_t planarConfiguration = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfiguration);
  const RawEntries raw = RawEntriesOfCurrentPage(tif, path);
  if (raw.oldSubfileType == OFILETYPE_REDUCEDIMAGE)
    p.subfileType |= FILETYPE_REDUCEDIMAGE;
  p.tiled = TIFFIsTiled(tif) != 0;
  p.rowsPerStrip = raw.rowsPerStrip == 0 || raw.rowsPerStrip >= p.height
                       ? p.height
                       : static_cast<std::uint32_t>(raw.rowsPerStrip);
  p.stripsNeeded =
      p.rowsPerStrip == 0 ? 0 : (std::uint64_t(p.height) + p.rowsPerStrip - 1) / p.rowsPerStrip;
  if (planarConfiguration == PLANARCONFIG_SEPARATE)
    p.stripsNeeded *= p.samplesPerPixel;
  // A list not found is taken as complete: libtiff estimates missing byte
  // counts, and refuses a page without offsets.
  p.stripOffsetsListed = raw.stripOffsets < 0 ? p.stripsNeeded : raw.stripOffsets;
  p.stripByteCountsListed = raw.stripByteCounts < 0 ? p.stripsNeeded : raw.stripByteCounts;
  return p;
}

std::string FormatName(const PageLayout& p)
{
  std::ostringstream text;
  switch (p.sampleFormat)
  {
  case SAMPLEFORMAT_UINT:
    text << "unsigned " << p.bitsPerSample << "-bit integer";
    break;
  case SAMPLEFORMAT_INT:
    text << "signed " << p.bitsPerSample << "-bit integer";
    break;
  case SAMPLEFORMAT_IEEEFP:
    text << p.bitsPerSample << "-bit floating point";
    break;
  default:
    text << p.bitsPerSample << "-bit samples of format " << p.sampleFormat;
  }
  return text.str();
}

// Bytes of the voxels of an uncompressed page.
std::uint64_t RawPageBytes(const PageLayout& p)
{
  return (static_cast<std::uint64_t>(p.width) * p.bitsPerSample * p.samplesPerPixel + 7) / 8 *
         p.height;
}

// Why page `page` (counted from 1) does not fit the first page, or "".
// fileBytes is the size of the whole file.
std::string Mismatch(const PageLayout& first, const PageLayout& p, int page,
                     std::uint64_t fileBytes)
{
  std::ostringstream why;
  if ((p.subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) != 0)
    // ITK's reader sizes its buffer without such pages but still reads them
    // all: it writes past the end of the buffer.
    why << "page " << page << " is marked as "
        << ((p.subfileType & FILETYPE_MASK) != 0 ? "a transparency mask" : "a reduced-size copy")
        << ", not a slice; the tracer reads stacks of slices only";
  else if (p.tiled)
    // ITK's reader returns the voxels of tiled pages wrongly (16-bit ones as
    // zeros).
    why << "page " << page
        << " is stored in tiles, which the image reader cannot read; save it in strips";
  else if (p.stripOffsetsListed < p.stripsNeeded || p.stripByteCountsListed < p.stripsNeeded)
    // libtiff fills the missing entries with zeros; ITK's older libtiff reads
    // whatever the lists hold. A page claiming 2^31 rows lists a handful.
    why << "page " << page << " lists "
        << std::min(p.stripOffsetsListed, p.stripByteCountsListed) << " "
        << (p.stripOffsetsListed <= p.stripByteCountsListed ? "strip offsets" : "strip byte counts")
        << ", but its " << p.height << " rows in strips of " << p.rowsPerStrip << " need "
        << p.stripsNeeded;
  else if (p.compression == COMPRESSION_NONE && RawPageBytes(p) > fileBytes)
    // The reader would reserve the whole stack before it finds the voxels
    // missing: a tiny file could claim terabytes.
    why << "page " << page << " is " << p.width << " x " << p.height << " voxels of "
        << p.bitsPerSample << " bits, more than the " << fileBytes
        << " bytes of the whole file hold";
  else if (p.samplesPerPixel != 1)
    why << "page " << page << " has " << p.samplesPerPixel
        << " samples per voxel; the tracer reads one (a grey or binary stack)";
  else if (p.width != first.width || p.height != first.height)
    why << "page " << page << " is " << p.width << " x " << p.height << " voxels, page 1 is "
        << first.width << " x " << first.height << "; all pages must have one size";
  else if (p.sampleFormat != first.sampleFormat || p.bitsPerSample != first.bitsPerSample)
    why << "page " << page << " holds " << FormatName(p) << " voxels, page 1 " << FormatName(first)
        << " voxels; all pages must have one voxel format";
  else if (page == 1 && p.bitsPerSample >= 32 &&
           (p.sampleFormat == SAMPLEFORMAT_UINT || p.sampleFormat == SAMPLEFORMAT_INT))
    why << "its voxels are " << FormatName(p)
        << " values, which the image reader cannot read; save it with 8 or 16 bits per voxel";
  else if (page == 1 && p.sampleFormat == SAMPLEFORMAT_IEEEFP && p.bitsPerSample < 32)
    // ITK's reader hands out the bit patterns of 16-bit floats as integers.
    why << "its voxels are " << FormatName(p)
        << " values, which the image reader cannot read; save it with 32-bit floats";
  return why.str();
}

// A decoded row the check allocates at most: a row of four million float
// voxels. Wider compressed rows are left to the image reader.
constexpr std::uint64_t LargestRowToDecode = std::uint64_t(1) << 24;

// Why libtiff cannot decode the current page, or "". ITK's older libtiff
// decodes some schemes it does not support for the page (NeXT at 8 bits)
// into noise; the system's libtiff refuses them when the decoding starts, so
// the first row shows it. `error` collects libtiff's errors.
std::string UndecodableReason(TIFF* tif, const PageLayout& p, int page, std::string& error)
{
  if (p.compression == COMPRESSION_NONE)
    return "";
  std::ostringstream why;
  if (TIFFIsCODECConfigured(p.compression) == 0)
  {
    why << "page " << page << " is compressed with scheme " << p.compression
        << ", which libtiff cannot decode";
    return why.str();
  }
  // Errors of this decode alone give the reason; earlier ones are kept.
  const std::string earlier = error;
  error.clear();
  const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
  bool decoded = true;
  if (rowBytes > 0 && rowBytes <= LargestRowToDecode)
  {
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    decoded = TIFFReadScanline(tif, row.data(), 0, 0) >= 0;
  }
  if (decoded)
  {
    error = earlier;
    return "";
  }
  why << "libtiff cannot decode page " << page << ", compressed with scheme " << p.compression
      << " (" << (error.empty() ? "no reason given" : error) << ")";
  return why.str();
}
} // namespace

int CheckStackStructure(const char* path, std::ostream& out)
{
  // Opening a pipe blocks until something writes to it: the run would hang
  // before the first page.
  std::error_code kindError;
  if (std::filesystem::is_fifo(path, kindError))
  {
    out << "The stack " << path << " cannot be traced: it is a pipe, not a file." << std::endl;
    return -1;
  }
  if (!HasTiffSignature(path))
    return 0;
  std::string error;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr)
    return 0;
  TIFFOpenOptionsSetErrorHandlerExtR(options, RememberError, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tif = TIFFOpenExt(path, "r", options);
  TIFFOpenOptionsFree(options);
  if (tif == nullptr)
  {
    // ITK's older libtiff may accept what this one refuses, and then never
    // finish (a page claiming 2^31 rows in a looping chain) or reserve
    // gigabytes.
    out << "The stack " << path << " cannot be traced: libtiff cannot open it ("
        << (error.empty() ? "no reason given" : error) << ")." << std::endl;
    return -1;
  }

  std::error_code sizeError;
  const std::uint64_t fileBytes = std::filesystem::file_size(path, sizeError);
  std::string why;
  const PageLayout first = LayoutOfCurrentPage(tif, path);
  int page = 1;
  std::uint64_t lastPageOffset = 0;
  for (;;)
  {
    const PageLayout layout = page == 1 ? first : LayoutOfCurrentPage(tif, path);
    why = Mismatch(first, layout, page, sizeError ? UINT64_MAX : fileBytes);
    if (why.empty())
      why = UndecodableReason(tif, layout, page, error);
    lastPageOffset = TIFFCurrentDirOffset(tif);
    if (!why.empty() || !TIFFReadDirectory(tif))
      break;
    ++page;
  }
  if (why.empty() && !error.empty())
    why = "its page chain is broken after page " + std::to_string(page) + " (" + error + ")";
  else if (why.empty() && LastPagePointsFurther(tif, path, lastPageOffset))
    why = "its page chain loops back after page " + std::to_string(page);
  TIFFClose(tif);
  if (why.empty())
    return 0;
  out << "The stack " << path << " cannot be traced: " << why << "." << std::endl;
  return -1;
}
