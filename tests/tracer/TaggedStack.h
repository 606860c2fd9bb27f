#ifndef TESTS_TRACER_TAGGEDSTACK_H
#define TESTS_TRACER_TAGGEDSTACK_H

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit stack in memory, one vector of width x height voxels a page.
struct GreyStack
{
  std::uint32_t width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> pages;
};

// The tags the image reader reads otherwise than other programs: they are
// written from page `firstPage` (counted from 1) on.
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

// The pages of an 8-bit grey or palette stack (its stored values); false
// with a reason when libtiff cannot read them.
bool ReadGreyStack(const std::string& path, GreyStack& stack, std::string& error);

// Writes the stack uncompressed with the system's libtiff, with the tags;
// false with a reason on failure.
bool WriteTaggedStack(const std::string& path, const GreyStack& stack, const ReaderTags& tags,
                      std::string& error);

// Colour maps of 256 entries on red, green and blue: entry i of each colour
// is f(i).
template <class Red, class Green, class Blue>
std::vector<std::uint16_t> ColourMap(Red red, Green green, Blue blue)
{
  std::vector<std::uint16_t> map(3 * 256);
  for (int i = 0; i < 256; ++i)
  {
    map[i] = static_cast<std::uint16_t>(red(i));
    map[256 + i] = static_cast<std::uint16_t>(green(i));
    map[512 + i] = static_cast<std::uint16_t>(blue(i));
  }
  return map;
}

template <class Grey>
std::vector<std::uint16_t> GreyMap(Grey grey)
{
  return ColourMap(grey, grey, grey);
}

#endif
