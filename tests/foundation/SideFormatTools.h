#ifndef TESTS_FOUNDATION_SIDEFORMATTOOLS_H
#define TESTS_FOUNDATION_SIDEFORMATTOOLS_H

#include <map>
#include <string>
#include <vector>

#include "FileContents.h"
#include "ScratchFolder.h"
#include "foundation/cube/DataCube.h"

// What an outside reader reported: one entry per line "name value ...".
struct ReaderReport
{
  std::string output;
  std::map<std::string, std::vector<std::string>> items;
  std::vector<std::string> Items(const std::string& name) const;
  std::vector<int> Ints(const std::string& name) const;
  std::vector<double> Doubles(const std::string& name) const;
};

// Reads a file with side_format_reader.py (numpy, PIL) under Debian's python.
ReaderReport ReadWithPython(const std::string& kind, const std::string& path,
                            const std::vector<int>& dims = {});

// OpenDX's executive, run headless on a script; empty when it is absent.
std::string DxExecutable();
std::string RunDx(const std::string& script, const ScratchFolder& folder);
// The bytes of the first "data values:" block that dx printed (in hex).
std::vector<int> DxByteValues(const std::string& output);
// The value that dx printed for a constant array; -1 when there is none.
double DxConstant(const std::string& output);

// A 3-D cube of the given geometry whose value at index i is value(i).
template <class F>
void FillCube(DataCube& cube, const std::vector<int>& size, const std::vector<double>& spacing,
              F value)
{
  Vector<int> s(static_cast<int>(size.size()));
  Vector<double> d(static_cast<int>(spacing.size()));
  for (std::size_t i = 0; i < size.size(); ++i)
    s[static_cast<int>(i) + 1] = size[i];
  for (std::size_t i = 0; i < spacing.size(); ++i)
    d[static_cast<int>(i) + 1] = spacing[i];
  cube.SetCubeSizeAndSpaceing(s, d);
  cube.MallocCube();
  for (long i = 0; i < cube.NrOfElements(); ++i)
    cube.GetData(i) = static_cast<float>(value(i));
}

// Values that are their own bytes: the largest is 255, so the scale is 1.
inline double OwnByte(long i)
{
  return i == 0 ? 255.0 : (i * 37) % 251;
}

#endif
