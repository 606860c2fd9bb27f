#include <gtest/gtest.h>

#include <vector>

#include "commandlinetools/BlockRefinement.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
// Stands for a list whose refinements return the given edges in turn.
struct ScriptedLevels
{
  std::vector<int> edges;
  int calls = 0;
  int createNextLevelSmart() { return edges[static_cast<std::size_t>(calls++)]; }
};

TEST(BlockRefinement, StopsAtTheFirstEdgeBelowOneHundredOrAfterTenRefinements)
{
  const struct
  {
    std::vector<int> edges;
    int calls;
  } cases[] = {
      {{99}, 1},
      {{256, 128, 64}, 3},
      {{100, 100, 99}, 3},
      {{-1}, 1},  // no level added: nothing to refine further
      {std::vector<int>(12, 100), 10},
      {std::vector<int>(12, 5000), 10},
  };
  for (const auto& c : cases) {
    ScriptedLevels levels{c.edges};
    EXPECT_EQ(RefineIntoBlocks(levels), c.calls);
    EXPECT_EQ(levels.calls, c.calls);
  }
}

// The geometry of a cube without values: the refinement reads sizes only.
int RefinementsOf(int nx, int ny, int nz, std::size_t& levels)
{
  DataCube cube(3);
  Vector<int> size(3);
  Vector<double> spacing(3);
  size[1] = nx;
  size[2] = ny;
  size[3] = nz;
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube.SetCubeSizeAndSpaceing(size, spacing);
  MultiCompartmentList list(&cube);
  const int calls = RefineIntoBlocks(list);
  levels = list.levels.size();
  return calls;
}

TEST(BlockRefinement, RealCubesAreRefinedUntilTheirBlocksAreBelowOneHundredVoxels)
{
  std::size_t levels = 0;
  // 256 x 256 x 100 columns, then 128 x 128 x 100, then octants of 64 x 64 x 50.
  EXPECT_EQ(RefinementsOf(512, 512, 100, levels), 3);
  EXPECT_EQ(levels, 4u);
  EXPECT_EQ(RefinementsOf(101, 60, 60, levels), 1);
  EXPECT_EQ(levels, 2u);
  // A small cube is still refined once.
  EXPECT_EQ(RefinementsOf(20, 20, 10, levels), 1);
  EXPECT_EQ(levels, 2u);
}
} // namespace
