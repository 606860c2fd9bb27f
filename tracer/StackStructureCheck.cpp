#include "tracer/StackStructureCheck.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <tiffio.h>

namespace
{
// What a page tells about its voxels.
struct PageLayout
{
  std::uint32_t width = 0, height = 0;
  std::uint16_t samplesPerPixel = 1, bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  bool tiled = false;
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

// libtiff ends a page chain that loops with a warning only, as if it had
// ended there: the last page read still points to a further page.
bool LastPagePointsFurther(TIFF* tif, const char* path)
{
  const bool bigTiff = TIFFIsBigTIFF(tif) != 0;
  const bool bigEndian = TIFFIsBigEndian(tif) != 0;
  const int countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12,
            offsetBytes = bigTiff ? 8 : 4;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(TIFFCurrentDirOffset(tif)));
  std::uint64_t entries = 0, next = 0;
  if (!ReadNumber(in, countBytes, bigEndian, entries))
    return false;
  in.seekg(static_cast<std::streamoff>(entries * entryBytes), std::ios::cur);
  return ReadNumber(in, offsetBytes, bigEndian, next) && next != 0;
}

PageLayout LayoutOfCurrentPage(TIFF* tif)
{
  PageLayout p;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  p.tiled = TIFFIsTiled(tif) != 0;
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
  if (p.tiled)
    // ITK's reader returns the voxels of tiled pages wrongly (16-bit ones as
    // zeros).
    why << "page " << page
        << " is stored in tiles, which the image reader cannot read; save it in strips";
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
} // namespace

int CheckStackStructure(const char* path, std::ostream& out)
{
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
    return 0;

  std::error_code sizeError;
  const std::uint64_t fileBytes = std::filesystem::file_size(path, sizeError);
  std::string why;
  const PageLayout first = LayoutOfCurrentPage(tif);
  int page = 1;
  for (;;)
  {
    why = Mismatch(first, page == 1 ? first : LayoutOfCurrentPage(tif), page,
                   sizeError ? UINT64_MAX : fileBytes);
    if (!why.empty() || !TIFFReadDirectory(tif))
      break;
    ++page;
  }
  if (why.empty() && !error.empty())
    why = "its page chain is broken after page " + std::to_string(page) + " (" + error + ")";
  else if (why.empty() && LastPagePointsFurther(tif, path))
    why = "its page chain loops back after page " + std::to_string(page);
  TIFFClose(tif);
  if (why.empty())
    return 0;
  out << "The stack " << path << " cannot be traced: " << why << "." << std::endl;
  return -1;
}
