#ifndef TESTS_TRACER_READERTAGS_H
#define TESTS_TRACER_READERTAGS_H

// The tags the image reader reads otherwise than other programs, set on the
// pages of a grey stack written with the TIFF fixture kit.
#include <cstdint>
#include <string>
#include <vector>

#include "GreyStack.h"

// Written from page `firstPage` (counted from 1) on.
struct ReaderTags
{
  int firstPage = 1;
  // Written as DateTime when `hasDateTime` (libtiff stores the text and a
  // NUL).
  bool hasDateTime = false;
  std::string dateTime;
  bool hasDotRange = false;
  // The red, green and blue entries (256 each) of a palette page's colour
  // map; empty: grey pages. Palette pages carry it from page 1 on.
  std::vector<std::uint16_t> colourMap;
};

// The stack's uncompressed pages with the tags.
inline std::vector<TiffPage> TaggedPages(const GreyStack& stack, const ReaderTags& tags)
{
  std::vector<TiffPage> pages = GreyPages(stack);
  for (std::size_t p = 0; p < pages.size(); ++p)
  {
    pages[p].colourMap = tags.colourMap;
    if (static_cast<int>(p) + 1 < tags.firstPage)
      continue;
    pages[p].hasDateTime = tags.hasDateTime;
    pages[p].dateTime = tags.dateTime;
    pages[p].hasDotRange = tags.hasDotRange;
  }
  return pages;
}

#endif
