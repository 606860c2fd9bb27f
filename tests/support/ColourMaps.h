#ifndef TESTS_SUPPORT_COLOURMAPS_H
#define TESTS_SUPPORT_COLOURMAPS_H

// Colour maps of 256 entries on red, green and blue, as TiffPage holds
// them: entry i of each colour is f(i).
#include <cstdint>
#include <vector>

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
