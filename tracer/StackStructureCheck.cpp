#include "tracer/StackStructureCheck.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <tiffio.h>

#include "foundation/tiff/DeflateStrips.h"
#include "foundation/tiff/PageStorageFault.h"
#include "foundation/tiff/StackFile.h"
#include "foundation/tiff/TiffDecodeWatch.h"
#include "foundation/tiff/TiffDirectoryEntries.h"
#include "foundation/tiff/TiffHandle.h"
#include "tracer/ImageReaderCodecs.h"
#include "tracer/ItkFixedLengthTags.h"
#include "tracer/PaletteForeground.h"

namespace
{
// What a page tells about its voxels.
struct PageLayout
{
  std::uint32_t width = 0, height = 0;
  std::uint16_t bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  // The image reader reads a page without the tag through its colour path.
  bool hasPhotometric = false;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  // Red, green and blue entries of a palette page's colour map.
  std::vector<std::uint16_t> colourMap;
  std::uint32_t subfileType = 0;
  // A tag libtiff does not know, stored as text without an ending NUL, or 0.
  std::uint16_t unendedTextTag = 0;
  // errno of a failed read of a value the directory points to (the text
  // of tags read here), or 0.
  int readError = 0;
};

// Whether the file begins as a TIFF file does; errno of a failed read, 0
// otherwise (a file shorter than the signature is no TIFF file).
bool HasTiffSignature(int descriptor, int& readError)
{
  char head[4] = {};
  ssize_t got;
  do
    got = ::pread(descriptor, head, sizeof(head), 0);
  while (got < 0 && errno == EINTR);
  readError = got < 0 ? errno : 0;
  if (got != static_cast<ssize_t>(sizeof(head)))
    return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
                      head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 &&
                   (head[3] == 42 || head[3] == 43);
  return little || big;
}

// The red, green and blue entries of the colour map of a palette page of
// up to 16 bits; empty for other pages.
std::vector<std::uint16_t> ColourMapOfCurrentPage(TIFF* tif, const PageLayout& p)
{
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (p.photometric != PHOTOMETRIC_PALETTE || p.bitsPerSample > 16 ||
      TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
    return {};
  const std::size_t entries = std::size_t(1) << p.bitsPerSample;
  std::vector<std::uint16_t> map(red, red + entries);
  map.insert(map.end(), green, green + entries);
  map.insert(map.end(), blue, blue + entries);
  return map;
}

PageLayout LayoutOfCurrentPage(TIFF* tif, const TiffDirectoryEntries& entries)
{
  PageLayout p;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
  p.hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric) == 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &p.subfileType);
  // libtiff drops the old form of the subfile type (tag 255). A directory
  // that cannot be read again is refused by PageStorageFault.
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
  p.readError = entries.ReadError();
  p.colourMap = ColourMapOfCurrentPage(tif, p);
  return p;
}

std::string FormatName(const PageLayout& p)
{
  return SampleFormatName(p.sampleFormat, p.bitsPerSample);
}

// Why page `page` (counted from 1), stored soundly, is not one the image
// reader reads as the tracer needs, or does not fit the first page; "".
std::string Mismatch(const PageLayout& first, const PageLayout& p, int page)
{
  std::ostringstream why;
  if (p.readError != 0)
    // A value that the disk fails to deliver leaves the page unchecked.
    why << PageReadFault(page, p.readError);
  else if ((p.subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) != 0)
    // ITK's reader sizes its buffer without such pages but still reads them
    // all: it writes past the end of the buffer.
    why << "page " << page << " is marked as "
        << ((p.subfileType & FILETYPE_MASK) != 0 ? "a transparency mask" : "a reduced-size copy")
        << ", not a slice; the tracer reads stacks of slices only";
  else if (p.unendedTextTag != 0)
    why << "page " << page << " holds tag " << p.unendedTextTag
        << " as text without an end (no NUL byte), which the image reader reads past";
  else if (p.photometric > PHOTOMETRIC_PALETTE)
    // ITK's reader takes such a page through libtiff's colour (RGBA) path,
    // which reads past its buffer for CIELab pages of one sample.
    why << "page " << page << " has photometric interpretation " << p.photometric
        << ", which the image reader reads as colour; the tracer reads grey, binary or palette "
           "stacks (interpretation 0 to 3)";
  else if (!p.hasPhotometric)
    // The image reader reads such a page through libtiff's colour path, as
    // 8-bit colour: 16-bit voxels lose their low byte.
    why << "page " << page
        << " has no photometric interpretation, which the image reader reads as 8-bit colour; "
           "save it as a grey stack";
  else if (p.orientation == ORIENTATION_BOTLEFT)
    // Read directly, but turned upside down: the cell body's position, as
    // ImageJ or tifffile show the stack, would point elsewhere.
    why << "page " << page
        << " has orientation 4 (rows from the bottom up), which the image reader turns upside "
           "down and other programs do not; save it with orientation 1";
  else if (p.orientation != ORIENTATION_TOPLEFT)
    // The other orientations go through the colour path as well (float
    // pages not at all).
    why << "page " << page << " has orientation " << p.orientation
        << ", which the image reader reads as 8-bit colour; the tracer reads pages of "
           "orientation 1";
  else if (p.bitsPerSample < 8)
    why << "page " << page << " holds " << p.bitsPerSample
        << "-bit voxels, which the image reader reads as 8-bit colour; save it with 8 or 16 "
           "bits per voxel";
  else if (p.sampleFormat != first.sampleFormat || p.bitsPerSample != first.bitsPerSample)
    why << "page " << page << " holds " << FormatName(p) << " voxels, page 1 " << FormatName(first)
        << " voxels; all pages must have one voxel format";
  // The image reader decides from the first page how it reads every page.
  else if (p.photometric != first.photometric)
    why << "page " << page << " has photometric interpretation " << p.photometric << ", page 1 "
        << first.photometric << "; all pages must have one";
  else if (p.orientation != first.orientation)
    why << "page " << page << " has orientation " << p.orientation << ", page 1 "
        << first.orientation << "; all pages must have one";
  else if (p.colourMap != first.colourMap)
    why << "page " << page << " has another colour map than page 1; all pages must have one";
  else if (page == 1 && p.bitsPerSample >= 32 &&
           (p.sampleFormat == SAMPLEFORMAT_UINT || p.sampleFormat == SAMPLEFORMAT_INT))
    why << "its voxels are " << FormatName(p)
        << " values, which the image reader cannot read; save it with 8 or 16 bits per voxel";
  else if (page == 1 && p.sampleFormat == SAMPLEFORMAT_IEEEFP && p.bitsPerSample < 32)
    // ITK's reader hands out the bit patterns of 16-bit floats as integers.
    why << "its voxels are " << FormatName(p)
        << " values, which the image reader cannot read; save it with 32-bit floats";
  else if (page == 1 && (p.sampleFormat == SAMPLEFORMAT_COMPLEXINT ||
                         p.sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP))
    // The image reader takes complex samples for plain ones, and a palette
    // page of them through its colour map.
    why << "its voxels are " << FormatName(p)
        << " values (complex numbers), which the tracer cannot read";
  else if (page == 1 && p.sampleFormat == SAMPLEFORMAT_IEEEFP && p.bitsPerSample > 32)
    // tifffile's default for float arrays; ITK's reader stops with an
    // exception of its own.
    why << "its voxels are " << FormatName(p)
        << " values, which the image reader cannot read; save it with 32-bit floats";
  else if (page == 1 && p.bitsPerSample != 8 && p.bitsPerSample != 16 && p.bitsPerSample != 32)
    // The image reader takes 8, 16 and 32 bits per voxel only.
    why << "its voxels are " << FormatName(p)
        << " values, which the image reader cannot read; save it with 8 or 16 bits per voxel";
  return why.str();
}

} // namespace

int CheckStackStructure(const char* path, std::ostream& out, StackDescription* found)
{
  if (found != nullptr)
    *found = StackDescription();
  // Opened here, not by ITK's reader, whose exception would name another
  // reason; a pipe would make the run wait for a writer before the first
  // page.
  StackFile file(path);
  if (!file.NotAFile().empty())
  {
    out << "The stack " << path << " cannot be traced: " << file.NotAFile() << "." << std::endl;
    return -1;
  }
  if (file.Error() != 0)
  {
    out << "The stack " << path << " cannot be traced: libtiff cannot open it ("
        << std::strerror(file.Error()) << ")." << std::endl;
    return -1;
  }
  int readError = 0;
  const bool tiff = HasTiffSignature(file.Descriptor(), readError);
  if (readError != 0)
  {
    out << "The stack " << path << " cannot be traced: its first bytes cannot be read ("
        << std::strerror(readError) << ")." << std::endl;
    return -1;
  }
  if (!tiff)
    return 0;
  // libtiff's messages are kept, not printed: ITK's reader prints its own.
  TiffDecodeWatch watch(false);
  // Strip chopping off: the strips libtiff counts are then those the file
  // lists.
  TIFF* tif = watch.Open(file.Descriptor(), path, "rc");
  const std::string& error = watch.Error();
  if (tif != nullptr)
    file.Release();
  else
  {
    // ITK's older libtiff may accept what this one refuses, and then never
    // finish (a page claiming 2^31 rows in a looping chain) or reserve
    // gigabytes.
    out << "The stack " << path << " cannot be traced: libtiff cannot open it ("
        << (error.empty() ? "no reason given" : error) << ")." << std::endl;
    return -1;
  }
  // Closed on every path out, running out of memory too.
  TiffHandle opened(tif);

  std::string why;
  DeflateStrips deflate;
  PageLayout first;
  int page = 1;
  std::uint64_t lastPageOffset = 0;
  for (;;)
  {
    // The rules of storage both stack readers share, then what the image
    // reader would read otherwise than the tracer needs.
    const TiffDirectoryEntries entries(tif, TIFFCurrentDirOffset(tif));
    why = PageStorageFault(tif, entries, watch, page, StackReaderWording::Tracer, &deflate);
    if (why.empty())
    {
      const PageLayout layout = LayoutOfCurrentPage(tif, entries);
      if (page == 1)
        first = layout;
      why = SharedLayoutFault(tif, page, first.width, first.height, StackReaderWording::Tracer)
                .reason;
      if (why.empty())
        why = Mismatch(first, layout, page);
      // What the image reader would read past or misread.
      if (why.empty())
        why = ItkFixedLengthTagFault(tif, page);
      if (why.empty())
        why = PaletteForegroundFault(tif, page);
      if (why.empty())
        why = ImageReaderCodecFault(tif, page);
    }
    lastPageOffset = TIFFCurrentDirOffset(tif);
    if (!why.empty() || !TIFFReadDirectory(tif))
      break;
    ++page;
  }
  // The Deflate strips of the pages walked not yet verified: a fault there
  // comes before the faulty page's own rules and those of later pages.
  const std::string deflateFault = deflate.FaultBefore(why.empty() ? 0 : page);
  if (!deflateFault.empty())
    why = deflateFault;
  if (why.empty() && !error.empty())
    why = "its page chain is broken after page " + std::to_string(page) + " (" + error + ")";
  else if (why.empty())
  {
    // libtiff ends a looping chain with a warning only, as if it had ended
    // there. After the chain has ended its current offset is 0, and the file
    // header is no directory: the last page's offset is kept for this.
    const TiffDirectoryEntries last(tif, lastPageOffset);
    if (last.ReadError() != 0)
      why = PageReadFault(page, last.ReadError());
    else if (last.NextPage() != 0)
      why = "its page chain loops back after page " + std::to_string(page);
  }
  opened.Close();
  if (why.empty())
  {
    if (found != nullptr)
    {
      found->known = true;
      found->width = first.width;
      found->height = first.height;
      found->pages = static_cast<std::uint64_t>(page);
      found->bitsPerSample = first.bitsPerSample;
      found->sampleFormat = first.sampleFormat;
      found->photometric = first.photometric;
    }
    return 0;
  }
  out << "The stack " << path << " cannot be traced: " << why << "." << std::endl;
  return -1;
}
