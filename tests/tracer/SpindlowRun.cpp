/*
 * Builds the pieces a tracer test needs to run the tracer as a child process: a stack drawn from a
 * known tree, the body voxel to type in, the answers fed to its standard input, and its output
 * split into lines for comparison.
 */
#include "SpindlowRun.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/StackWriter.h"

std::string DialoguePass(const std::string& input, int x, int y, int z, const std::string& hoc,
                         const std::string& answer)
{
  std::ostringstream text;
  // Each answer ends with a newline, so ("s.tif", 80, 80, 30, "out.hoc") sends
  // "s.tif\n80\n80\n30\nout.hoc\nA\n".
  text << input << "\n" << x << "\n" << y << "\n" << z << "\n" << hoc << "\n" << answer << "\n";
  return text.str();
}

ProcessResult RunSpindlow(const std::string& dialogue, const std::filesystem::path& workDir,
                          int timeoutSeconds, const FileSizeLimit& limit)
{
  return RunProgram({SPINDLOW_PATH}, dialogue, workDir, timeoutSeconds, limit);
}

std::array<int, 3> WriteTreeStack(const SwcMorphology& tree, const std::array<int, 3>& size,
                                  const std::filesystem::path& path, double minRadiusInVoxels)
{
  NeuronRasterizer raster(size[0], size[1], size[2]);
  raster.AddMorphology(tree, {1, 3, 4}, minRadiusInVoxels);
  std::string error;
  // EXPECT rather than ASSERT, so a failed write is recorded but the voxel is still returned.
  EXPECT_EQ(WriteStackAsTiff(raster.Image(), path.string(), error), 0) << error;
  // front() needs a tree with at least one point.
  const SwcPoint& body = tree.Points().front();
  return raster.VoxelOf({body.x, body.y, body.z});
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}
