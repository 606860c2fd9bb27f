/*
 * Reads an 8-bit stack page by page through libtiff's scanline calls into a GreyStack, and turns
 * such a stack back into TiffPage descriptions for writing.
 */
#include "GreyStack.h"

bool ReadGreyStack(const std::string& path, GreyStack& stack, std::string& error)
{
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr)
  {
    error = "libtiff cannot open " + path;
    return false;
  }
  // Cleared first, so a reused stack keeps no pages from an earlier read.
  stack = GreyStack();
  // Width and height come from the first directory only and size every page.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &stack.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &stack.height);
  bool read = true;
  do
  {
    std::uint16_t bits = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<std::uint8_t> page(std::size_t(stack.width) * stack.height);
    // A page is read only when each scanline is exactly width bytes of 8 bits, one sample a voxel.
    read = bits == 8 && TIFFScanlineSize(tif) == static_cast<tmsize_t>(stack.width);
    for (std::uint32_t y = 0; y < stack.height && read; ++y)
      read = TIFFReadScanline(tif, page.data() + std::size_t(y) * stack.width, y, 0) == 1;
    // The page is kept even when its read failed, so pages.size() numbers the failing page from 1:
    // a failure in the second directory reports page 2.
    stack.pages.push_back(std::move(page));
  } while (read && TIFFReadDirectory(tif));
  TIFFClose(tif);
  if (!read)
    error = "cannot read page " + std::to_string(stack.pages.size()) + " of " + path +
            " as 8-bit voxels";
  return read;
}

std::vector<TiffPage> GreyPages(const GreyStack& stack)
{
  std::vector<TiffPage> pages;
  for (const std::vector<std::uint8_t>& voxels : stack.pages)
  {
    TiffPage p;
    p.width = stack.width;
    p.height = stack.height;
    p.sampleFormatTag = false;
    p.fill = TiffVoxels::Given;
    p.voxels = voxels;
    pages.push_back(p);
  }
  return pages;
}
