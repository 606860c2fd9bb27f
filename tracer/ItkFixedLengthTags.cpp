#include "tracer/ItkFixedLengthTags.h"

#include <cstring>
#include <sstream>

namespace
{
struct FixedLengthText
{
  ttag_t tag;
  const char* name;
  // The characters the format fixes, without the ending NUL.
  std::size_t characters;
};

// "YYYY:MM:DD HH:MM:SS" and its NUL: 20 bytes.
constexpr FixedLengthText FixedLengthTexts[] = {{TIFFTAG_DATETIME, "DateTime", 19}};
} // namespace

std::string ShortFixedLengthTag(TIFF* tif, int page)
{
  for (const FixedLengthText& text : FixedLengthTexts)
  {
    // libtiff cuts the text at its first NUL and ends an unended one, as
    // ITK's libtiff does: its length is that of the block the reader copies
    // from, less the NUL.
    const char* value = nullptr;
    if (TIFFGetField(tif, text.tag, &value) != 1 || value == nullptr)
      continue;
    const std::size_t characters = std::strlen(value);
    if (characters >= text.characters)
      continue;
    std::ostringstream why;
    why << "page " << page << " holds tag " << text.tag << " (" << text.name << ") as "
        << characters << " characters, fewer than the " << text.characters
        << " the format fixes, which the image reader reads past";
    return why.str();
  }
  return "";
}
