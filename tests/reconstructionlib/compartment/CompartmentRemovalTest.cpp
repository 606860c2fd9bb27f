#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "reconstructionlib/compartment/CompartmentRemoval.h"
#include "tests/reconstructionlib/ListFixtures.h"

using namespace listfixtures;

namespace
{
// A speckled finest level with extra records that leave the grid's pattern:
// jumps across the volume, fathers, a record to itself.
std::unique_ptr<MultiCompartmentList> SpeckledLevel(DataCube* cube)
{
  auto m = FinestOver(cube);
  std::vector<Compartment*> all(m->levels.back()->compartments.begin(),
                                m->levels.back()->compartments.end());
  for (std::size_t i = 0; i + 31 < all.size(); i += 17)
    all[i]->addToConnectionList(static_cast<short>(9 + i % 26), all[i + 31]);
  for (std::size_t i = 5; i + 3 < all.size(); i += 29)
    all[i]->addToConnectionList(35, all[i + 3]);
  all[7]->addToConnectionList(12, all[7]);
  return m;
}

// A cube of 12 x 11 x 7 with about 70% of its voxels in the foreground.
auto SpeckledCube()
{
  auto cube = MakeCube(12, 11, 7);
  for (int z = 0; z < 7; ++z)
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 12; ++x)
        (*cube)(x, y, z) = Speckle(x, y, z, 70) ? 1.0f : 0.0f;
  return cube;
}

// Which compartments a case dooms, by list position.
using Choice = std::function<bool(std::size_t)>;
} // namespace

TEST(CompartmentRemoval, DestroyingTogetherLeavesTheSurvivorsAsDeletingOneByOne)
{
  auto cube = SpeckledCube();
  struct Case
  {
    const char* name;
    Choice doomed;
  };
  const std::vector<Case> cases = {
      {"every third", [](std::size_t i) { return i % 3 == 0; }},
      {"all but a few", [](std::size_t i) { return i % 11 != 4; }},
      {"a block of neighbours", [](std::size_t i) { return i >= 40 && i < 160; }},
      {"none", [](std::size_t) { return false; }},
      {"all", [](std::size_t) { return true; }},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    auto one = SpeckledLevel(cube.get());
    auto together = SpeckledLevel(cube.get());
    // One by one, from the back of the list; together, in list order.
    std::list<Compartment*>& l1 = one->levels.back()->compartments;
    std::vector<Compartment*> doomed1;
    std::size_t i = 0;
    for (Compartment* c : l1)
      if (k.doomed(i++))
        doomed1.push_back(c);
    std::reverse(doomed1.begin(), doomed1.end());
    for (Compartment* c : doomed1)
    {
      l1.remove(c);
      delete c;
    }
    std::list<Compartment*>& l2 = together->levels.back()->compartments;
    std::vector<Compartment*> doomed2;
    i = 0;
    for (Compartment* c : l2)
      if (k.doomed(i++))
        doomed2.push_back(c);
    const std::set<const Compartment*> doomedSet(doomed2.begin(), doomed2.end());
    int asked = 0;
    DestroyCompartmentsTogether(doomed2, [&](const DoomedRecord& d) {
      ++asked;
      EXPECT_TRUE(doomedSet.count(d.owner));
      return doomedSet.count(d.Partner()) > 0;
    });
    for (Compartment* c : doomed2)
      l2.remove(c);
    EXPECT_EQ(View(l2), View(l1));
    if (!doomed2.empty())
    {
      EXPECT_GT(asked, 0);
    }
  }
}

// Stores whose kinds are bits are walked from the top bit down; every store
// of a level with gridded, mirrored and written-out records must give the
// same kinds in the same order as asking record by record.
TEST(CompartmentRemoval, WalkingAStoresKindsGivesEachRecordsKindInOrder)
{
  auto cube = SpeckledCube();
  auto level = SpeckledLevel(cube.get());
  std::size_t walked = 0;
  for (const Compartment* c : level->levels.back()->compartments)
  {
    auto check = [&walked](const auto& store, const char* which) {
      std::vector<short> asked, seen;
      for (int i = 0; i < store.Count(); ++i)
        asked.push_back(store.KindAt(i));
      int expected = 0;
      store.ForEachKindFromFront([&](int i, short kind) {
        EXPECT_EQ(i, expected++) << which;
        seen.push_back(kind);
      });
      EXPECT_EQ(seen, asked) << which;
      walked += seen.size();
    };
    check(c->connections, "own records");
    check(c->reverseConnections, "reverse records");
  }
  EXPECT_GT(walked, 1000u);
}
