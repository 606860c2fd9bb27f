#ifndef FOUNDATION_DATACUBETIFFREADER_H
#define FOUNDATION_DATACUBETIFFREADER_H

#include <memory>
#include <string>
#include <vector>

// Reads a multi-page 8-bit grey TIFF stack (one page per z plane) into a
// buffer of values byte / 255, with the grid spacing of the cube description
// when the stack carries one. Result codes of Read:
//   0      read, spacing from the description
//   13001  read, no usable description: spacing 1.0 on every axis
//   13002  file cannot be opened or read, or the cube cannot be held
//   13003  pages of different sizes
//   13004  a page that is not 8-bit single-sample stripped non-RGB
template <class T>
class qlmDataCubeTIFFReader
{
public:
  int width = 0;
  int length = 0;
  int pages = 0;
  double spacing[3] = {1.0, 1.0, 1.0};

  int Read(const char* name);
  // The values read, width * length * pages of them; the caller owns them.
  T* ReleaseValues() { return values_.release(); }

  // Pieces of `text` between occurrences of `delimiter`; leading delimiter
  // characters are skipped, two delimiters in a row give an empty piece and a
  // trailing delimiter a final empty one.
  static std::vector<std::string> split(const std::string& text, const std::string& delimiter)
  {
    std::vector<std::string> pieces;
    std::string::size_type pos = text.find_first_not_of(delimiter);
    if (pos == std::string::npos)
      return pieces;
    for (;;) {
      const std::string::size_type next = text.find(delimiter, pos);
      if (next == std::string::npos)
        break;
      pieces.push_back(text.substr(pos, next - pos));
      pos = next + 1;
    }
    pieces.push_back(text.substr(pos));
    return pieces;
  }

  // The three grid spacings of a cube description, taken by line position;
  // false unless each is a finite positive number. The sizes the
  // description states are not used.
  static bool GridSpacingsFromDescription(const std::string& description, double (&spacings)[3]);

private:
  std::unique_ptr<T[]> values_;
};

#endif
