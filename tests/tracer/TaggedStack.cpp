/*
 * Reads and writes 8-bit multi-page TIFF stacks through libtiff. ReadGreyStack fills a GreyStack
 * one page per directory and accepts only pages whose scanline is exactly one byte per voxel.
 * WriteTaggedStack writes each page as one uncompressed strip and adds the optional ReaderTags: a
 * palette colour map on every page, and DateTime and DotRange from the page `firstPage` on.
 */
#include "TaggedStack.h"

#include <tiffio.h>

bool ReadGreyStack(const std::string& path, GreyStack& stack, std::string& error)
{
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr)
  {
    error = "libtiff cannot open " + path;
    return false;
  }
  // Resets the stack so a reused object keeps no pages or sizes from an earlier read; width and
  // height come from the first page only.
  stack = GreyStack();
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &stack.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &stack.height);
  bool read = true;
  do
  {
    std::uint16_t bits = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<std::uint8_t> page(std::size_t(stack.width) * stack.height);
    // A scanline equal to the width means one byte per voxel, so pages with several samples are
    // refused: a 128-wide RGB page has 384 bytes a row.
    read = bits == 8 && TIFFScanlineSize(tif) == static_cast<tmsize_t>(stack.width);
    for (std::uint32_t y = 0; y < stack.height && read; ++y)
      read = TIFFReadScanline(tif, page.data() + std::size_t(y) * stack.width, y, 0) == 1;
    stack.pages.push_back(std::move(page));
  } while (read && TIFFReadDirectory(tif));
  TIFFClose(tif);
  // The failing page is pushed before the loop stops, so the count is the failing page counted
  // from 1: a failure on the third page reports "page 3".
  if (!read)
    error = "cannot read page " + std::to_string(stack.pages.size()) + " of " + path +
            " as 8-bit voxels";
  return read;
}

bool WriteTaggedStack(const std::string& path, const GreyStack& stack, const ReaderTags& tags,
                      std::string& error)
{
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr)
  {
    error = "libtiff cannot write " + path;
    return false;
  }
  bool written = true;
  for (std::size_t p = 0; p < stack.pages.size() && written; ++p)
  {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, stack.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, stack.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stack.height);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (tags.colourMap.empty())
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    else
    {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      // The map must hold 768 entries, laid out as red at 0-255, green at 256-511 and blue at
      // 512-767.
      TIFFSetField(tif, TIFFTAG_COLORMAP, tags.colourMap.data(), tags.colourMap.data() + 256,
                   tags.colourMap.data() + 512);
    }
    // `p` counts from 0 and `firstPage` from 1: with firstPage 3, pages at indices 2 and later get
    // the tags.
    if (static_cast<int>(p) + 1 >= tags.firstPage)
    {
      if (tags.hasDateTime)
        TIFFSetField(tif, TIFFTAG_DATETIME, tags.dateTime.c_str());
      if (tags.hasDotRange)
        TIFFSetField(tif, TIFFTAG_DOTRANGE, 0, 255);
    }
    // Copied because TIFFWriteScanline takes a non-const buffer.
    std::vector<std::uint8_t> page = stack.pages[p];
    for (std::uint32_t y = 0; y < stack.height && written; ++y)
      written = TIFFWriteScanline(tif, page.data() + std::size_t(y) * stack.width, y, 0) == 1;
    // TIFFWriteDirectory closes this page and starts the next directory, so every page needs its
    // own call.
    written = written && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  if (!written)
    error = "libtiff cannot write the pages of " + path;
  return written;
}
