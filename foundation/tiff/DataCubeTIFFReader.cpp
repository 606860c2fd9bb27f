#include "foundation/tiff/DataCubeTIFFReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "foundation/cube/DataCube.h"
#include "foundation/tiff/DeflateStrips.h"
#include "foundation/tiff/PageStorageFault.h"
#include "foundation/tiff/StackFile.h"
#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffHandle.h"

namespace {

const int kRead = 0;
const int kNoDescription = 13001;
const int kCannotRead = 13002;
const int kDifferentSizes = 13003;
const int kUnsupported = 13004;

// Lines of the description that hold the x, y, z grid spacing.
const std::size_t kFirstSpacingLine = 19;
const std::size_t kLinesPerAxis = 5;
const std::size_t kLeastDescriptionLines = 30;

// The text between a line's first '>' and its last '<'; false when the line
// has no such pair.
bool ElementText(const std::string& line, std::string& text)
{
  const std::string::size_type open = line.find('>');
  const std::string::size_type close = line.rfind('<');
  if (open == std::string::npos || close == std::string::npos || close <= open)
    return false;
  text = line.substr(open + 1, close - open - 1);
  return true;
}

// Why the current page (`page`, counted from 1), in strips and of one sample
// per voxel, is not an 8-bit grey or palette page, as "page 2 holds 16-bit
// voxels, not unsigned 8-bit grey values"; "".
std::string UnsupportedTypeReason(TIFF* tif, int page)
{
  uint16_t photometric = 0;
  uint16_t bits = 0;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  const std::string at = "page " + std::to_string(page);
  if (bits != 8)
    return at + " holds " + std::to_string(bits) + "-bit voxels, not unsigned 8-bit grey values";
  if (photometric == PHOTOMETRIC_RGB)
    return at + " is an RGB colour page, not unsigned 8-bit grey values";
  return "";
}

// Why the current page holds voxels other than unsigned integers; "".
std::string SampleFormatReason(TIFF* tif, int page)
{
  uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  if (format != SAMPLEFORMAT_UINT)
    return "page " + std::to_string(page) + " holds " +
           (format == SAMPLEFORMAT_INT      ? std::string("signed integer")
            : format == SAMPLEFORMAT_IEEEFP ? std::string("floating-point")
                                            : "sample format " + std::to_string(format)) +
           " voxels, not unsigned 8-bit grey values";
  return "";
}

void PageSize(TIFF* tif, uint32_t& width, uint32_t& length)
{
  width = 0;
  length = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
}

std::string TextTag(TIFF* tif, ttag_t tag)
{
  const char* text = nullptr;
  if (TIFFGetField(tif, tag, &text) != 1 || text == nullptr)
    return std::string();
  return std::string(text);
}

}  // namespace

template <class T>
bool qlmDataCubeTIFFReader<T>::GridSpacingsFromDescription(const std::string& description,
                                                           double (&spacings)[3])
{
  const std::vector<std::string> lines = split(description, "\n");
  if (lines.size() < kLeastDescriptionLines)
    return false;
  double found[3];
  for (std::size_t axis = 0; axis < 3; ++axis) {
    std::string text;
    if (!ElementText(lines[kFirstSpacingLine + axis * kLinesPerAxis], text))
      return false;
    found[axis] = std::atof(text.c_str());
    if (!std::isfinite(found[axis]) || !(found[axis] > 0.0))
      return false;
  }
  for (std::size_t axis = 0; axis < 3; ++axis)
    spacings[axis] = found[axis];
  return true;
}

template <class T>
int qlmDataCubeTIFFReader<T>::Read(const char* name)
{
  // Strip chopping off: the strips libtiff counts are then those the file
  // lists. libtiff's messages still reach standard error; the watch also
  // keeps those of the decoders, which may report damaged data as warnings
  // only.
  TiffDecodeWatch watch(true);
  // A pipe would make the open wait for a writer: a file that is not a
  // regular one is refused before it is read. One that cannot be opened is
  // left to libtiff, which names the reason.
  StackFile input(name);
  if (!input.NotAFile().empty()) {
    std::cout << "TIFF - " << input.NotAFile() << "!" << std::endl;
    return kCannotRead;
  }
  TiffHandle file(input.Error() == 0 ? watch.Open(input.Descriptor(), name, "rc")
                                     : watch.Open(name, "rc"));
  if (!file)
    return kCannotRead;
  input.Release();
  TIFF* tif = file.get();

  // Every page must pass the rules of storage both stack readers share
  // (its compressed data verified) and be an unsigned 8-bit grey page of the
  // first page's size; a directory chain that libtiff cannot follow to its
  // end is an error, not a shorter stack. The pages the chain holds are the
  // stack, whatever z size the description states. All of this before the
  // cube is reserved.
  uint32_t firstWidth = 0;
  uint32_t firstLength = 0;
  PageSize(tif, firstWidth, firstLength);
  std::int64_t pageCount = 0;
  DeflateStrips deflate;
  int kind = kRead;
  std::string pageFault;
  for (;;) {
    const int page = static_cast<int>(pageCount + 1);
    kind = kCannotRead;
    pageFault = PageStorageFault(tif, watch, page, StackReaderWording::Filter, &deflate);
    if (pageFault.empty()) {
      const PageLayoutFault layout =
          SharedLayoutFault(tif, page, firstWidth, firstLength, StackReaderWording::Filter);
      pageFault = layout.reason;
      kind = layout.sizeDiffers ? kDifferentSizes : kUnsupported;
    }
    if (pageFault.empty()) {
      pageFault = UnsupportedTypeReason(tif, page);
      kind = pageFault.empty() ? kCannotRead : kUnsupported;
    }
    if (pageFault.empty())
      pageFault = SampleFormatReason(tif, page);
    if (!pageFault.empty())
      break;
    kind = kRead;
    ++pageCount;
    if (TIFFLastDirectory(tif))
      break;
    if (!TIFFReadDirectory(tif)) {
      kind = kCannotRead;
      break;
    }
  }
  // The Deflate strips of the pages walked not yet verified: a fault there
  // comes before the faulty page's own rules and those of later pages.
  const std::string deflateFault =
      deflate.FaultBefore(kind == kRead ? 0 : static_cast<int>(pageCount + 1));
  if (!deflateFault.empty()) {
    kind = kCannotRead;
    pageFault = deflateFault;
  }
  if (!pageFault.empty())
    std::cout << "TIFF - " << pageFault << "!" << std::endl;
  if (kind != kRead)
    return kind;
  if (!TIFFSetDirectory(tif, 0))
    return kCannotRead;

  const std::int64_t voxels = static_cast<std::int64_t>(firstWidth) * firstLength * pageCount;
  if (firstWidth == 0 || firstLength == 0 || firstWidth > INT_MAX || firstLength > INT_MAX ||
      voxels > INT_MAX) {
    std::cout << "TIFF - stack of " << firstWidth << " x " << firstLength << " x " << pageCount
              << " voxels cannot be held in a cube!" << std::endl;
    return kCannotRead;
  }

  int result = kNoDescription;
  spacing[0] = spacing[1] = spacing[2] = 1.0;
  if (TextTag(tif, TIFFTAG_SOFTWARE) == "Quelm") {
    const std::string description = TextTag(tif, TIFFTAG_IMAGEDESCRIPTION);
    if (!description.empty() && GridSpacingsFromDescription(description, spacing))
      result = kRead;
  }

  std::cout << "here I am3!!" << std::endl;

  const std::int64_t pageBytes = static_cast<std::int64_t>(firstWidth) * firstLength;
  std::unique_ptr<T[]> values(new (std::nothrow) T[voxels]);
  std::unique_ptr<unsigned char[]> strip;
  std::int64_t stripCapacity = 0;
  if (!values) {
    std::cout << "No Memory left! Quit!" << std::endl;
    return kCannotRead;
  }

  // The value of each byte, byte / 255 as before, looked up instead of
  // divided for every voxel.
  T byteValue[256];
  for (int v = 0; v < 256; ++v)
    byteValue[v] = static_cast<T>(v) / static_cast<T>(255.0);

  // Each page lands at its own offset; every strip must decode to exactly the
  // rows it covers, so a short or failed read never shifts the cube.
  for (std::int64_t page = 0; page < pageCount; ++page) {
    if (page > 0 && !TIFFReadDirectory(tif))
      return kCannotRead;
    // libtiff's libdeflate path takes a strip that holds more rows than it
    // is asked for for damaged and leaves it unwritten; zlib reads it. The
    // other strips inflated to exactly their rows through libdeflate above.
    if (deflate.HoldsRowsPastPage(static_cast<int>(page + 1)) &&
        TIFFSetField(tif, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB) != 1)
      return kCannotRead;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > firstLength)
      rowsPerStrip = firstLength;
    const std::int64_t strips = (firstLength + rowsPerStrip - 1) / rowsPerStrip;
    if (static_cast<std::int64_t>(TIFFNumberOfStrips(tif)) < strips)
      return kCannotRead;
    const std::int64_t fullStripBytes = static_cast<std::int64_t>(firstWidth) * rowsPerStrip;
    if (fullStripBytes > stripCapacity) {
      strip.reset(new (std::nothrow) unsigned char[fullStripBytes]);
      if (!strip)
        return kCannotRead;
      stripCapacity = fullStripBytes;
    }
    T* pageValues = values.get() + page * pageBytes;
    for (std::int64_t s = 0; s < strips; ++s) {
      const std::int64_t firstRow = s * rowsPerStrip;
      const std::int64_t rows = std::min<std::int64_t>(rowsPerStrip, firstLength - firstRow);
      const std::int64_t bytes = rows * firstWidth;
      watch.StartDecoding();
      const tmsize_t got = TIFFReadEncodedStrip(tif, static_cast<uint32_t>(s), strip.get(),
                                                static_cast<tmsize_t>(bytes));
      watch.StopDecoding();
      if (!watch.DecodeFault().empty()) {
        std::cout << "TIFF - page " << page + 1 << " is damaged: strip " << s + 1
                  << " does not decode (" << watch.DecodeFault() << ")!" << std::endl;
        return kCannotRead;
      }
      if (got != bytes)
        return kCannotRead;
      T* target = pageValues + firstRow * firstWidth;
      for (std::int64_t i = 0; i < bytes; ++i)
        target[i] = byteValue[strip[i]];
    }
  }

  width = static_cast<int>(firstWidth);
  length = static_cast<int>(firstLength);
  pages = static_cast<int>(pageCount);
  values_ = std::move(values);
  return result;
}

template class qlmDataCubeTIFFReader<float>;

int DataCube::ReadFromTIFF(const char* name)
{
  std::cout << "Start to read tiff" << std::endl;
  std::cout << "Read Tiff File:" << name << std::endl;
  qlmDataCubeTIFFReader<float> reader;
  const int result = reader.Read(name);
  std::cout << "iRes" << result << std::endl;
  switch (result) {
  case kRead:
  case kNoDescription:
    break;
  case kDifferentSizes:
    std::cout << "Slices int TIFF - stack are of different sizes!" << std::endl;
    return 1009;
  case kUnsupported:
    std::cout << "TIFF - type is not supported!" << std::endl;
    return 1009;
  default:
    std::cout << "Unable to open TIFF - file!" << std::endl;
    return 1009;
  }

  Vector<int> newSize(3);
  Vector<double> newSpacing(3);
  newSize[1] = reader.width;
  newSize[2] = reader.length;
  newSize[3] = reader.pages;
  for (int i = 1; i <= 3; ++i)
    newSpacing[i] = reader.spacing[i - 1];
  SetCubeSizeAndSpaceing(newSize, newSpacing);
  if (allocated == 1 && data != nullptr) {
    std::cout << "free" << std::endl;
    delete[] data;
    std::cout << "done" << std::endl;
  }
  data = reader.ReleaseValues();
  allocated = 1;
  return result;
}
