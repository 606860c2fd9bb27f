/*
 * Tests how MultiCompartmentList builds its level hierarchy over a DataCube. It starts with one
 * root compartment covering the cube. createNextLevelSmart then refines it, first splitting flat
 * boxes into columns and later into octants. Octant splits register father and son links, an empty
 * coarse level makes refinement fail without adding a level, and the list can be dumped to a
 * stream. Unfilled gives a cube with a size and unit spacing but no voxel data, which is enough
 * for tests that only look at box geometry.
 */
#include <gtest/gtest.h>

#include "tests/reconstructionlib/ListFixtures.h"

using namespace listfixtures;

namespace
{
// Vector indices start at 1 here, so spacing[1] to spacing[3] are the three axes.
std::unique_ptr<DataCube> Unfilled(int nx, int ny, int nz)
{
  auto cube = std::make_unique<DataCube>(3);
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube->SetCubeSizeAndSpaceing(Position(nx, ny, nz), spacing);
  return cube;
}

std::tuple<int, int, int> Size(const Compartment* c)
{
  return {c->size[1], c->size[2], c->size[3]};
}
} // namespace

TEST(MultiCompartmentList, ConstructionGivesOneRootCompartmentCoveringTheCube)
{
  auto cube = Unfilled(512, 512, 100);
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.levels.size(), 1u);
  EXPECT_EQ(m.maxlevel, 1);
  EXPECT_EQ(m.level, 1);
  EXPECT_EQ(m.bodyCompartment, nullptr);
  EXPECT_EQ(m.callback, &EmptyCallBackFunction);
  // The root spans the whole cube from the origin at level 0; having no father, it has
  // positionInFather -1 and no connections.
  const Compartment* root = m.levels.front()->compartments.front();
  EXPECT_EQ(Size(root), std::make_tuple(512, 512, 100));
  EXPECT_EQ(root->start[1] + root->start[2] + root->start[3], 0);
  EXPECT_EQ(root->level, 0);
  EXPECT_EQ(root->positionInFather, -1);
  EXPECT_EQ(root->connections.Count(), 0);
}

TEST(MultiCompartmentList, SmartRefinementSplitsFlatLevelsIntoColumnsThenOctants)
{
  auto cube = Unfilled(512, 512, 100);
  MultiCompartmentList m(cube.get());
  // The first two refinements halve only x and y and keep z at 100. The third also halves z, so
  // the last level holds 8 * 8 * 2 = 128 boxes of 64x64x50, and 50 is the smallest edge.
  EXPECT_EQ(m.createNextLevelSmart(), 256);
  EXPECT_EQ(Size(m.levels.back()->compartments.front()), std::make_tuple(256, 256, 100));
  EXPECT_EQ(m.createNextLevelSmart(), 128);
  EXPECT_EQ(m.createNextLevelSmart(), 64);
  EXPECT_EQ(Size(m.levels.back()->compartments.front()), std::make_tuple(64, 64, 50));
  EXPECT_EQ(m.levels.size(), 4u);
  EXPECT_EQ(m.maxlevel, 4);
  EXPECT_EQ(m.levels.back()->nrOfCompartments, 128);
  EXPECT_EQ(m.levels.back()->level, 4);
  EXPECT_EQ(m.levels.back()->compartments.front()->level, 4);
  EXPECT_EQ(m.MinCompartmentSize(), 50);
}

TEST(MultiCompartmentList, SmartRefinementReturnsTheEdgeOfTheLastUpperSon)
{
  struct Case
  {
    int nx, ny, nz, edge;
    std::tuple<int, int, int> first;
  };
  // 101 splits into halves of 50 and 51, and the call returns the upper son's edge, 51. In the
  // second case y halves to 25 while z stays whole at 50.
  for (const Case& k : {Case{101, 60, 60, 51, {51, 30, 30}}, Case{101, 50, 50, 51, {51, 25, 50}}})
  {
    auto cube = Unfilled(k.nx, k.ny, k.nz);
    MultiCompartmentList m(cube.get());
    EXPECT_EQ(m.createNextLevelSmart(), k.edge);
    EXPECT_EQ(Size(m.levels.back()->compartments.front()), k.first);
  }
  // A 1-voxel cube: the lower halves are empty boxes, and 0 is a valid edge.
  auto tiny = Unfilled(1, 1, 1);
  MultiCompartmentList m(tiny.get());
  EXPECT_EQ(m.createNextLevelSmart(), 1);
  EXPECT_EQ(m.createNextLevelSmart(), 0);
}

TEST(MultiCompartmentList, SplittingOddSizesGivesLowerAndUpperHalvesAndRegistersSons)
{
  auto cube = Unfilled(5, 5, 5);
  MultiCompartmentList m(cube.get());
  Compartment* father = m.levels.front()->compartments.front();
  Compartment** sons = nullptr;
  int n = 0;
  // Odd edges split into a lower half of 2 and an upper half of 3. Son 5 is upper in x and z and
  // lower in y, so it starts at (2,0,2).
  ASSERT_EQ(m.splitCompartment(father, &sons, n), 0);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(Size(sons[0]), std::make_tuple(2, 2, 2));
  EXPECT_EQ(Size(sons[7]), std::make_tuple(3, 3, 3));
  EXPECT_EQ(std::make_tuple(sons[7]->start[1], sons[7]->start[2], sons[7]->start[3]),
            std::make_tuple(2, 2, 2));
  EXPECT_EQ(std::make_tuple(sons[5]->start[1], sons[5]->start[2], sons[5]->start[3]),
            std::make_tuple(2, 0, 2));
  // Each son is reached from the father through its own index, and reaches the father through
  // connection 35.
  for (int i = 0; i < 8; ++i)
  {
    EXPECT_EQ(father->GetConnection(i), sons[i]);
    EXPECT_EQ(sons[i]->GetConnection(35), father);
    EXPECT_EQ(sons[i]->positionInFather, i);
  }
  // The sons are appended to the root level's list so they stay with the level's compartments; the
  // pointer array from splitCompartment is released with std::free.
  for (int i = 0; i < 8; ++i)
    m.levels.front()->addElementEnd(sons[i]);
  std::free(sons);
}

TEST(MultiCompartmentListFault, EmptyCoarseLevelAddsNoLevelAndRestoresMaxlevel)
{
  // The new level used to stay allocated and maxlevel raised, and the result
  // 1 could not be told from an edge length of 1.
  auto cube = MakeCube(3, 3, 3);
  auto m = FinestOver(cube.get()); // no foreground: an empty finest level
  ASSERT_EQ(m->levels.size(), 2u);
  const int ids = CompartmentList::IDCounter;
  testing::internal::CaptureStdout();
  // Both calls print the same message. The smart one reports failure as -1, which cannot be an
  // edge length, while createNextLevel returns 1.
  EXPECT_EQ(m->createNextLevelSmart(), -1);
  EXPECT_EQ(m->createNextLevel(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Coarse List is empty!\nCoarse List is empty!\n");
  EXPECT_EQ(m->levels.size(), 2u);
  EXPECT_EQ(m->maxlevel, 2);
  EXPECT_EQ(CompartmentList::IDCounter, ids + 2); // the lists were made, then freed
  // With the finest level empty, the smallest compartment size reported is 0.
  EXPECT_EQ(m->MinCompartmentSize(), 0);
}

TEST(MultiCompartmentList, DumpListsEveryLevel)
{
  auto cube = Unfilled(4, 4, 4);
  MultiCompartmentList m(cube.get());
  // One refinement adds a second level, so the dump holds sections Level:1 and Level:2 inside the
  // hash-line frame.
  m.createNextLevel();
  std::ostringstream out;
  out << m;
  const auto lines = Lines(out.str());
  EXPECT_EQ(lines.front(), "#####MultiCompartemtList#####");
  EXPECT_EQ(lines[1], "Level:1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Level:2"), lines.end());
  EXPECT_EQ(lines.back(), "#############################");
}
