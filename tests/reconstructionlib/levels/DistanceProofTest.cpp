#include <gtest/gtest.h>

#include <functional>

#include "reconstructionlib/levels/DistanceProof.h"
#include "tests/reconstructionlib/levels/DistanceFixtures.h"

using namespace listfixtures;
using namespace distancefixtures;

namespace
{
// A reached compartment some steps from the body.
Compartment* SomeReached(CompartmentList& l)
{
  for (Compartment* c : l.compartments)
    if (c->distance != Compartment::Unreached && c->distance > 40)
      return c;
  return nullptr;
}

using Change = std::function<void(CompartmentList&)>;

struct Outcome
{
  std::vector<int> distances;
  std::vector<int> flags;
  bool operator==(const Outcome& o) const
  {
    return distances == o.distances && flags == o.flags;
  }
};

Outcome Of(const CompartmentList& l)
{
  Outcome o;
  for (const Compartment* c : l.compartments)
  {
    o.distances.push_back(c->distance);
    o.flags.push_back(c->flags);
  }
  return o;
}
} // namespace

// Each level gets its distances by the chamfer transform, loses its
// NOTCONNECTED flags, and then the change; the skipping reset must then give
// what the plain reset and transform give, skipping exactly when the
// distances held are already right.
TEST(DistanceProof, SkippedResetGivesWhatThePlainResetAndTransformGive)
{
  auto maze = MakeCube(15, 13, 9);
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 15; ++x)
        (*maze)(x, y, z) = Speckle(x, y, z, 45) || (x == 7 && y == 6 && z == 4) ? 1.0f : 0.0f;
  auto line = CubeWith(6, 1, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
  // Voxels with all 26 neighbours are checked by whole rows, the others one
  // record at a time: a solid block holds long runs of the first, holes put
  // both side by side.
  auto solid = MakeCube(15, 13, 9);
  auto holed = MakeCube(15, 13, 9);
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 15; ++x)
      {
        (*solid)(x, y, z) = 1.0f;
        (*holed)(x, y, z) = !Speckle(x, y, z, 8) || (x == 7 && y == 6 && z == 4) ? 1.0f : 0.0f;
      }
  // Changes the distance of the voxel at (x, y, z) by the amount.
  auto shift = [](int x, int y, int z, int amount) -> Change {
    return [=](CompartmentList& l) {
      Compartment* c = At(l, x, y, z);
      ASSERT_NE(c, nullptr);
      c->distance += amount;
    };
  };
  const Change none = [](CompartmentList&) {};
  struct Case
  {
    const char* name;
    DataCube* cube;
    Change before; // before the first transform
    Change after;  // after it
    bool exact;
  };
  const std::vector<Case> cases = {
      {"exact distances with detached pieces unreached", maze.get(), none, none, true},
      {"exact distances through records that jump across the volume", maze.get(),
       [](CompartmentList& l) {
         std::vector<Compartment*> all(l.compartments.begin(), l.compartments.end());
         for (std::size_t i = 0; i + 40 < all.size(); i += 23)
           all[i]->addToConnectionList(static_cast<short>(9 + i % 26), all[i + 40]);
       },
       none, true},
      {"one distance too high", maze.get(), none,
       [](CompartmentList& l) { SomeReached(l)->distance += 1; }, false},
      {"one distance too low", maze.get(), none,
       [](CompartmentList& l) { SomeReached(l)->distance -= 1; }, false},
      {"an unreached compartment next to reached ones", maze.get(), none,
       [](CompartmentList& l) { SomeReached(l)->distance = Compartment::Unreached; }, false},
      {"a detached piece holding stale distances", maze.get(), none,
       [](CompartmentList& l) {
         for (Compartment* c : l.compartments)
           if (c->distance == Compartment::Unreached)
             c->distance = 500;
       },
       false},
      {"every distance shifted, the body's not 0", maze.get(), none,
       [](CompartmentList& l) {
         for (Compartment* c : l.compartments)
           if (c->distance != Compartment::Unreached)
             c->distance += 7;
       },
       false},
      {"the body alone changed", maze.get(), none,
       [](CompartmentList& l) { l.bodyCompartment->distance = 3; }, false},
      {"exact distances in a solid block", solid.get(), none, none, true},
      {"exact distances in a block with holes", holed.get(), none, none, true},
      {"a distance too high in the middle of a solid row", solid.get(), none, shift(9, 3, 5, 1),
       false},
      {"a distance too low in the middle of a solid row", solid.get(), none, shift(9, 3, 5, -1),
       false},
      {"a distance too low at the start of a solid row", solid.get(), none, shift(1, 7, 2, -1),
       false},
      {"a distance too high at the end of a solid row", solid.get(), none, shift(13, 7, 2, 1),
       false},
      {"a distance too high on the block's face", solid.get(), none, shift(0, 5, 8, 1), false},
      {"a distance too low between holes", holed.get(), none, shift(5, 5, 5, -2), false},
      {"a distance too high between holes", holed.get(), none, shift(5, 5, 5, 2), false},
      {"an unreached voxel inside a solid block", solid.get(), none,
       [](CompartmentList& l) { At(l, 4, 4, 4)->distance = Compartment::Unreached; }, false},
      // Steps from it would pass the largest distance.
      {"a distance just below unreached inside a solid block", solid.get(), none,
       [](CompartmentList& l) { At(l, 4, 4, 4)->distance = Compartment::Unreached - 1; }, false},
      // The far part keeps its records back towards the body, but the body's
      // side no longer leads to it.
      {"a record removed on one side only", line.get(), none,
       [](CompartmentList& l) {
         Connection c{static_cast<short>(ConnectionKinds::KindOfOffset(1, 0, 0)), At(l, 2, 0, 0),
                      At(l, 3, 0, 0)};
         ASSERT_EQ(At(l, 2, 0, 0)->deleteFromConnectionList(c), 0);
         ASSERT_EQ(At(l, 3, 0, 0)->deleteFromReverseConnectionList(c), 0);
       },
       false},
      {"a record added on one side only", line.get(), none,
       [](CompartmentList& l) {
         At(l, 0, 0, 0)->addToConnectionList(
             static_cast<short>(ConnectionKinds::KindOfOffset(0, 1, 0)), At(l, 5, 0, 0));
       },
       false},
  };
  const ChamferWeights chamfer;
  const RelaxationSteps steps{NeighbourKinds, 26, chamfer.weight};
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    auto build = [&] {
      auto m = k.cube == line.get() ? Level(k.cube, 0, 0, 0) : Level(k.cube, 7, 6, 4);
      CompartmentList& l = *m->levels.back();
      k.before(l);
      l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
      for (Compartment* c : l.compartments)
        c->flags &= ~NOTCONNECTED;
      k.after(l);
      return m;
    };
    auto skipping = build(), plain = build();
    CompartmentList& ls = *skipping->levels.back();
    CompartmentList& lp = *plain->levels.back();
    const Outcome held = Of(ls);
    EXPECT_EQ(DistancesAreRelaxed(ls.bodyCompartment, steps, ls.voxelGrid, ls.compartments),
              k.exact);
    EXPECT_EQ(DistancesAreRelaxed(ls.bodyCompartment, steps, ls.voxelGrid, ls.compartments,
                                  BitCounting::Portable),
              k.exact);
    EXPECT_EQ(Of(ls), held); // the proof itself changes nothing
    EXPECT_EQ(ls.ResetAndCalcualteChamferDistancesUnlessExact(), 0);
    lp.ResetDistancesFromBody();
    lp.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
    EXPECT_EQ(Of(ls), Of(lp));
    // A change that was made wrong distances held was undone.
    EXPECT_EQ(Of(ls).distances == held.distances, k.exact);
  }
}

TEST(DistanceProof, ListsOffTheGridOrPartlyOnItAreNotProven)
{
  auto block = CubeWith(4, 1, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const ChamferWeights chamfer;
  const RelaxationSteps steps{NeighbourKinds, 26, chamfer.weight};
  auto m = Level(block.get(), 0, 0, 0);
  CompartmentList& l = *m->levels.back();
  l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  ASSERT_TRUE(DistancesAreRelaxed(l.bodyCompartment, steps, l.voxelGrid, l.compartments));
  EXPECT_FALSE(DistancesAreRelaxed(l.bodyCompartment, steps, VoxelGrid::NoGrid, l.compartments));
  EXPECT_FALSE(DistancesAreRelaxed(nullptr, steps, l.voxelGrid, l.compartments));
  // A partner outside the list: the transform would reach it, the reset not.
  Compartment* last = l.compartments.back() == l.bodyCompartment ? l.compartments.front()
                                                                   : l.compartments.back();
  l.compartments.remove(last);
  EXPECT_FALSE(DistancesAreRelaxed(l.bodyCompartment, steps, l.voxelGrid, l.compartments));
  l.compartments.push_back(last);
  // A compartment twice in the list.
  l.compartments.push_back(l.bodyCompartment);
  EXPECT_FALSE(DistancesAreRelaxed(l.bodyCompartment, steps, l.voxelGrid, l.compartments));
  l.compartments.pop_back();
  // Without a body the skipping reset resets and fails as the transform does.
  Compartment* body = l.bodyCompartment;
  l.bodyCompartment = nullptr;
  EXPECT_EQ(l.ResetAndCalcualteChamferDistancesUnlessExact(), 1);
  for (Compartment* c : l.compartments)
    EXPECT_EQ(c->distance, Compartment::Unreached);
  l.bodyCompartment = body;
}
