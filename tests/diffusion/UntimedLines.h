#ifndef TESTS_DIFFUSION_UNTIMEDLINES_H
#define TESTS_DIFFUSION_UNTIMEDLINES_H

#include <sstream>
#include <string>
#include <vector>

namespace cubes
{
// The printed lines without the clock readings ("... took N seconds"): those
// count whole seconds of the wall clock, so one run can print 0 and the next 1.
inline std::vector<std::string> UntimedLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(" took ") == std::string::npos)
      lines.push_back(line);
  return lines;
}
} // namespace cubes

#endif
