#ifndef TESTS_FOUNDATION_TIFF_TIFFCUBEFIXTURES_H
#define TESTS_FOUNDATION_TIFF_TIFFCUBEFIXTURES_H

// Cubes written to and read from TIFF stacks in the tests, over the TIFF
// fixture kit (TiffPagesWriter.h, FixtureStacks.h, TiffPageEdits.h, TiffFileEdit.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "FileContents.h"
#include "ScratchFolder.h"
#include "TestSupport.h"
#include "FixtureStacks.h"
#include "TiffFileEdit.h"
#include "TiffPageEdits.h"
#include "TiffPagesWriter.h"
#include "foundation/cube/DataCube.h"

// A 3-D cube of the given size and spacing whose voxel (x, y, z) holds
// value(x, y, z).
inline void FillCube(DataCube& cube, int nx, int ny, int nz, double dx, double dy, double dz,
                     const std::function<float(int, int, int)>& value)
{
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({nx, ny, nz}), MakeVector<double>({dx, dy, dz}));
  cube.MallocCube();
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        cube(x, y, z) = value(x, y, z);
}

// Every voxel of a cube read from patterned pages holds its PatternByte, read
// as byte / 255.
inline void ExpectPatternValues(DataCube& cube)
{
  for (int z = 0; z < cube.size[3]; ++z)
    for (int y = 0; y < cube.size[2]; ++y)
      for (int x = 0; x < cube.size[1]; ++x)
        ASSERT_EQ(cube(x, y, z), PatternByte(x, y, z) / 255.0f)
            << "at " << x << "," << y << "," << z;
}

// Runs a Python script with the system's interpreter (numpy and tifffile
// installed by scripts/setup.sh); its output goes to `output`.
inline int RunPython(const std::string& script, const std::string& scriptPath,
                     std::string& output)
{
  WriteFileText(scriptPath, script);
  const std::string outputPath = scriptPath + ".out";
  const std::string command =
      "/usr/bin/python3 '" + scriptPath + "' > '" + outputPath + "' 2>&1";
  const int status = std::system(command.c_str());
  output = FileText(outputPath);
  return status;
}

#endif
