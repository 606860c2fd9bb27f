#include "tracer/StackStructureCheck.h"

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

#include "foundation/TiffDirectoryEntries.h"
#include "foundation/TiffStripLists.h"

namespace
{
// What a page tells about its voxels.
struct PageLayout
{
  std::uint32_t width = 0, height = 0;
  std::uint16_t samplesPerPixel = 1, bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  // A page without the tag is left to the image reader, which takes it for
  // grey.
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint32_t subfileType = 0;
  // A tag libtiff does not know, stored as text without an ending NUL, or 0.
  std::uint16_t unendedTextTag = 0;
  bool tiled = false;
  TiffStripLists strips;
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

PageLayout LayoutOfCurrentPage(TIFF* tif)
{
  PageLayout p;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &p.subfileType);
  // libtiff drops the old form of the subfile type (tag 255). A directory
  // that cannot be read again shows in the strip lists' read error.
  const TiffDirectoryEntries entries(tif, TIFFCurrentDirOffset(tif));
  std::uint64_t oldSubfileType = 0;
  if (entries.Number(TIFFTAG_OSUBFILETYPE, oldSubfileType) &&
      oldSubfileType == OFILETYPE_REDUCEDIMAGE)
    p.subfileType |= FILETYPE_REDUCEDIMAGE;
  // libtiff ends the text of the tags it knows; ITK's reader takes the text
  // of the others as a C string and reads past it.
  for (const std::uint16_t tag : entries.UnendedTextTags())
  {
    const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldIsAnonymous(field) != 0)
    {
      p.unendedTextTag = tag;
      break;
    }
  }
  p.tiled = TIFFIsTiled(tif) != 0;
  p.strips = StripListsOfCurrentPage(tif, entries);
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
  const std::string stripListFault = StripListFault(p.strips, page);
  if ((p.subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) != 0)
    // ITK's reader sizes its buffer without such pages but still reads them
    // all: it writes past the end of the buffer.
    why << "page " << page << " is marked as "
        << ((p.subfileType & FILETYPE_MASK) != 0 ? "a transparency mask" : "a reduced-size copy")
        << ", not a slice; the tracer reads stacks of slices only";
  else if (p.unendedTextTag != 0)
    why << "page " << page << " holds tag " << p.unendedTextTag
        << " as text without an end (no NUL byte), which the image reader reads past";
  else if (p.tiled)
    // ITK's reader returns the voxels of tiled pages wrongly (16-bit ones as
    // zeros).
    why << "page " << page
        << " is stored in tiles, which the image reader cannot read; save it in strips";
  else if (!stripListFault.empty())
    // ITK's older libtiff, like this one, reads the strips a short list
    // lacks from the file's header. A page claiming 2^31 rows lists a
    // handful.
    why << stripListFault;
  else if (p.compression == COMPRESSION_NONE && RawPageBytes(p) > fileBytes)
    // The reader would reserve the whole stack before it finds the voxels
    // missing: a tiny file could claim terabytes.
    why << "page " << page << " is " << p.width << " x " << p.height << " voxels of "
        << p.bitsPerSample << " bits, more than the " << fileBytes
        << " bytes of the whole file hold";
  else if (p.samplesPerPixel != 1)
    why << "page " << page << " has " << p.samplesPerPixel
        << " samples per voxel; the tracer reads one (a grey or binary stack)";
  else if (p.photometric > PHOTOMETRIC_PALETTE)
    // ITK's reader takes such a page through libtiff's colour (RGBA) path,
    // which reads past its buffer for CIELab pages of one sample.
    why << "page " << page << " has photometric interpretation " << p.photometric
        << ", which the image reader reads as colour; the tracer reads grey, binary or palette "
           "stacks (interpretation 0 to 3)";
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
  // Strip chopping off: the strips libtiff counts are then those the file
  // lists.
  TIFF* tif = TIFFOpenExt(path, "rc", options);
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
  const PageLayout first = LayoutOfCurrentPage(tif);
  int page = 1;
  std::uint64_t lastPageOffset = 0;
  for (;;)
  {
    const PageLayout layout = page == 1 ? first : LayoutOfCurrentPage(tif);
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
  else if (why.empty())
  {
    // libtiff ends a looping chain with a warning only, as if it had ended
    // there. After the chain has ended its current offset is 0, and the file
    // header is no directory: the last page's offset is kept for this.
    const TiffDirectoryEntries last(tif, lastPageOffset);
    if (last.ReadError() != 0)
      why = "page " + std::to_string(page) + " cannot be read (" + std::strerror(last.ReadError()) +
            ")";
    else if (last.NextPage() != 0)
      why = "its page chain loops back after page " + std::to_string(page);
  }
  TIFFClose(tif);
  if (why.empty())
    return 0;
  out << "The stack " << path << " cannot be traced: " << why << "." << std::endl;
  return -1;
}
