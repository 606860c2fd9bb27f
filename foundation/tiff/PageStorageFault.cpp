#include "foundation/tiff/PageStorageFault.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "foundation/tiff/DeflateStrips.h"
#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffDecodingTags.h"
#include "foundation/tiff/TiffDirectoryEntries.h"
#include "foundation/tiff/TiffStripLists.h"
#include "foundation/tiff/TiffStripRanges.h"

namespace {

// A decoded row takes at most this: a row of four million float voxels. A
// small file could claim a compressed page of wider rows and make a reader
// reserve terabytes.
constexpr std::uint64_t kLargestRowToDecode = std::uint64_t(1) << 24;

// Why an uncompressed page claims more voxel bytes than the whole file
// holds, or "": a reader would reserve them before it finds them missing (a
// tiny file could claim terabytes).
std::string OversizedPageFault(TIFF* tif, int page)
{
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::uint64_t fileBytes = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  const std::uint64_t pageBytes =
      (static_cast<std::uint64_t>(width) * bits * samples + 7) / 8 * height;
  if (compression != COMPRESSION_NONE || pageBytes <= fileBytes)
    return "";
  std::ostringstream why;
  why << "page " << page << " is " << width << " x " << height << " voxels of " << bits
      << " bits, more than the " << fileBytes << " bytes of the whole file hold";
  return why.str();
}

std::string StripFault(TIFF* tif, const TiffDirectoryEntries& entries,
                       const TiffDecodeWatch& watch, int page)
{
  // A page claiming 2^31 rows lists a handful of strips; the missing ones
  // would be read from the file's header.
  std::string why = StripListFault(StripListsOfCurrentPage(tif, entries), page);
  if (why.empty())
    why = OversizedPageFault(tif, page);
  // libtiff's estimate replaces the counts the ranges below would check.
  if (why.empty() && !watch.ReplacedByteCounts().empty())
    why = ReplacedByteCountsReason(watch, page);
  if (why.empty())
    why = StripRangeFault(tif, page);
  return why;
}

// Decodes every row of a page compressed with a scheme other than Deflate
// through libtiff, one at a time: a decoder that reports damaged data as an
// error, or only as a warning (libjpeg's "Premature end of JPEG file"),
// refuses the page.
std::string DecoderFault(TIFF* tif, TiffDecodeWatch& watch, int page, std::uint16_t compression,
                         std::uint64_t rowBytes, StackReaderWording wording)
{
  std::uint32_t rows = 0;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  bool decoded = true;
  std::uint32_t y = 0;
  watch.StartDecoding();
  for (; y < rows; ++y) {
    decoded = TIFFReadScanline(tif, row.data(), y, 0) >= 0;
    if (!decoded || !watch.DecodeFault().empty())
      break;
  }
  watch.StopDecoding();
  if (decoded && watch.DecodeFault().empty())
    return "";
  const std::string reason =
      watch.DecodeFault().empty() ? "no reason given" : watch.DecodeFault();
  std::ostringstream why;
  if (wording == StackReaderWording::Tracer)
    why << "libtiff cannot decode page " << page << ", compressed with scheme " << compression
        << " (" << reason << ")";
  else
    why << "page " << page << " is damaged: strip "
        << (rowsPerStrip == 0 ? 1 : y / rowsPerStrip + 1) << " does not decode (" << reason << ")";
  return why.str();
}

std::string CompressedDataFault(TIFF* tif, TiffDecodeWatch& watch, int page,
                                StackReaderWording wording, DeflateStrips* deflate)
{
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_NONE)
    return "";
  std::ostringstream why;
  // The system's libtiff refuses schemes it lacks, and some it has but not
  // for the page (NeXT at 8 bits), which older readers decode into noise.
  if (TIFFIsCODECConfigured(compression) == 0) {
    why << "page " << page << " is compressed with scheme " << compression
        << ", which libtiff cannot decode";
    return why.str();
  }
  const std::uint64_t rowBytes = TIFFScanlineSize64(tif);
  if (rowBytes > kLargestRowToDecode) {
    std::uint32_t width = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    why << "page " << page << " is " << width << " voxels wide: its compressed rows of "
        << rowBytes << " bytes are wider than the " << kLargestRowToDecode << " bytes the "
        << (wording == StackReaderWording::Tracer ? "tracer" : "filter") << " decodes";
    return why.str();
  }
  if (rowBytes == 0)
    return "";
  if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
    return deflate->AddCurrentPage(tif, page);
  return DecoderFault(tif, watch, page, compression, rowBytes, wording);
}

}  // namespace

std::string PageStorageFault(TIFF* tif, TiffDecodeWatch& watch, int page,
                             StackReaderWording wording, DeflateStrips* deflate)
{
  return PageStorageFault(tif, TiffDirectoryEntries(tif, TIFFCurrentDirOffset(tif)), watch, page,
                          wording, deflate);
}

std::string PageStorageFault(TIFF* tif, const TiffDirectoryEntries& entries,
                             TiffDecodeWatch& watch, int page, StackReaderWording wording,
                             DeflateStrips* deflate)
{
  // A value the directory points to that the disk fails to deliver leaves
  // the page unchecked.
  if (entries.ReadError() != 0)
    return PageReadFault(page, entries.ReadError());
  const bool tiled = TIFFIsTiled(tif) != 0;
  std::string why = tiled ? std::string() : StripFault(tif, entries, watch, page);
  if (why.empty())
    why = IgnoredDecodingTag(tif, entries, page);
  if (why.empty())
    why = DisputedLayoutTag(entries, page);
  if (why.empty() && !tiled)
    why = CompressedDataFault(tif, watch, page, wording, deflate);
  return why;
}

PageLayoutFault SharedLayoutFault(TIFF* tif, int page, std::uint32_t firstWidth,
                                  std::uint32_t firstHeight, StackReaderWording wording)
{
  const bool tracer = wording == StackReaderWording::Tracer;
  std::uint16_t samples = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  PageLayoutFault fault;
  std::ostringstream why;
  if (TIFFIsTiled(tif) != 0) {
    // ITK's reader returns the voxels of tiled pages wrongly (16-bit ones as
    // zeros).
    why << "page " << page << " is stored in tiles"
        << (tracer ? ", which the image reader cannot read; save it in strips" : ", not in strips");
  } else if (samples != 1) {
    why << "page " << page << " has " << samples << " samples per voxel"
        << (tracer ? "; the tracer reads one (a grey or binary stack)"
                   : ", not one unsigned 8-bit grey value");
  } else if (width != firstWidth || height != firstHeight) {
    fault.sizeDiffers = true;
    why << "page " << page << " is " << width << " x " << height << " voxels, page 1 is "
        << firstWidth << " x " << firstHeight << (tracer ? "; all pages must have one size" : "");
  }
  fault.reason = why.str();
  return fault;
}
