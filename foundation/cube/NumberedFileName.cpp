#include "foundation/cube/NumberedFileName.h"

#include <cstdio>
#include <cstring>

std::string NumberedFileName(const char* pattern, int number)
{
  std::string name;
  bool numbered = false;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      name += *p;
      continue;
    }
    if (p[1] == '%') {
      name += '%';
      ++p;
      continue;
    }
    // At most five flags and a width of three digits, so the number always
    // fits its buffer; a longer conversion stays literal text.
    const char* q = p + 1;
    std::string conversion = "%";
    for (int flags = 0; flags < 5 && *q != '\0' && std::strchr("-+ 0#", *q) != nullptr; ++flags)
      conversion += *q++;
    for (int digits = 0; digits < 3 && *q >= '0' && *q <= '9'; ++digits)
      conversion += *q++;
    if (!numbered && (*q == 'd' || *q == 'i')) {
      char text[1024];
      std::snprintf(text, sizeof(text), (conversion + 'd').c_str(), number);
      name += text;
      numbered = true;
      p = q;
    } else {
      name += '%';
    }
  }
  return name;
}
