#ifndef TESTS_DIFFUSION_BLOCKFIXTURES_H
#define TESTS_DIFFUSION_BLOCKFIXTURES_H

// Block levels and block filter runs for the diffusion tests.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "diffusion/BlockFilter.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "tests/diffusion/CubeFixtures.h"

namespace blocks
{
// Settings that keep the tests quick: a small window, one step.
inline FilterOptions QuickOptions()
{
  FilterOptions o;
  o.integrationSizeX = o.integrationSizeY = o.integrationSizeZ = 4;
  return o;
}

struct Box
{
  int x, y, z, nx, ny, nz;
};

inline bool InBox(const Box& b, int x, int y, int z)
{
  return x >= b.x && x < b.x + b.nx && y >= b.y && y < b.y + b.ny && z >= b.z && z < b.z + b.nz;
}

// A level holding the boxes given, in that order.
inline std::unique_ptr<CompartmentList> Level(DataCube* cube, const std::vector<Box>& boxes)
{
  auto list = std::make_unique<CompartmentList>(cube, 2);
  for (const Box& b : boxes)
    list->addElementEnd(new Compartment(cube, 2, cubes::Ints(b.x, b.y, b.z),
                                        cubes::Ints(b.nx, b.ny, b.nz), nullptr, -1));
  return list;
}

// Filters the list's cube; what the run prints goes to *output when given.
inline int FilterQuietly(CompartmentList& list, FilterOptions options,
                         std::string* output = nullptr)
{
  testing::internal::CaptureStdout();
  const int result = list.filter(options);
  const std::string out = testing::internal::GetCapturedStdout();
  if (output != nullptr)
    *output = out;
  return result;
}

// The octree blocks of the driver: refined until the blocks are small.
inline std::vector<float> FilterByDriverBlocks(const DataCube& input, int threads, bool reversed)
{
  auto cube = cubes::Cube(input.size[1], input.size[2], input.size[3]);
  const auto values = cubes::Values(input);
  std::copy(values.begin(), values.end(), cube->data);
  testing::internal::CaptureStdout();
  MultiCompartmentList multi(cube.get());
  multi.createNextLevelSmart();
  multi.createNextLevelSmart();
  if (reversed)
    multi.levels.back()->compartments.reverse();
  omp_set_num_threads(threads);
  FilterOptions options = QuickOptions();
  multi.filter(options);
  testing::internal::GetCapturedStdout();
  return cubes::Values(*cube);
}
} // namespace blocks

#endif
