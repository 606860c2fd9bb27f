#include "tracer/ItkFixedLengthTags.h"

#include <cstdint>
#include <cstring>
#include <sstream>

namespace
{
// DateTime: "YYYY:MM:DD HH:MM:SS" and its NUL, 20 bytes.
constexpr std::size_t DateTimeCharacters = 19;
} // namespace

std::string ItkFixedLengthTagFault(TIFF* tif, int page)
{
  std::ostringstream why;
  // libtiff cuts the text at its first NUL and ends an unended one, as ITK's
  // libtiff does: its length is that of the block the reader copies from,
  // less the NUL.
  const char* dateTime = nullptr;
  if (TIFFGetField(tif, TIFFTAG_DATETIME, &dateTime) == 1 && dateTime != nullptr &&
      std::strlen(dateTime) < DateTimeCharacters)
  {
    why << "page " << page << " holds tag " << TIFFTAG_DATETIME << " (DateTime) as "
        << std::strlen(dateTime) << " characters, fewer than the " << DateTimeCharacters
        << " the format fixes, which the image reader reads past";
    return why.str();
  }
  // libtiff keeps DotRange only as a pair, as ITK's libtiff does.
  std::uint16_t low = 0, high = 0;
  if (TIFFGetField(tif, TIFFTAG_DOTRANGE, &low, &high) == 1)
  {
    why << "page " << page << " holds tag " << TIFFTAG_DOTRANGE
        << " (DotRange), whose two values the image reader reads as one: it crashes";
    return why.str();
  }
  return "";
}
