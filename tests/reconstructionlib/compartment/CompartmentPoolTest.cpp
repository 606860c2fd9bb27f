#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
std::unique_ptr<DataCube> cube = MakeCube(64, 64, 64);

Compartment* NewVoxel(int x, int y, int z, Compartment* father = nullptr)
{
  return new Compartment(cube.get(), 3, Ints(x, y, z), Ints(1, 1, 1), father, father ? 8 : -1);
}

// The handle by which records name c leads back to c.
bool HandleNames(const Compartment* c) { return CompartmentRegistry::At(c->Handle()) == c; }
} // namespace

// Compartments made by new take their handle from their pool slot, all
// others from the handle table: every way of making one must leave a handle
// that names it, and records that name it through that handle.
TEST(CompartmentPool, EveryHandleNamesItsCompartmentWhateverTheWayItWasMade)
{
  Compartment father(cube.get(), 2, Ints(0, 0, 0), Ints(2, 2, 2), nullptr, -1);
  struct Case
  {
    const char* what;
    std::function<void(std::function<void(Compartment&)>)> make;
  };
  const std::vector<Case> cases = {
      {"new", [&](auto use) { std::unique_ptr<Compartment> c(NewVoxel(1, 1, 1, &father)); use(*c); }},
      {"make_unique",
       [&](auto use)
       {
         auto c = std::make_unique<Compartment>(cube.get(), 3, Ints(1, 0, 1), Ints(1, 1, 1),
                                                &father, 8);
         use(*c);
       }},
      {"on the stack",
       [&](auto use)
       {
         Compartment c(cube.get(), 3, Ints(0, 1, 1), Ints(1, 1, 1), &father, 8);
         use(c);
       }},
      {"built in place",
       [&](auto use)
       {
         alignas(Compartment) unsigned char place[sizeof(Compartment)];
         Compartment* c = new (place) Compartment(cube.get(), 3, Ints(1, 1, 0), Ints(1, 1, 1),
                                                  &father, 8);
         use(*c);
         c->~Compartment();
       }},
      // The new in the argument runs after the outer compartment's slot was
      // handed out and before the outer one is built.
      {"new with a new among its arguments",
       [&](auto use)
       {
         std::unique_ptr<Compartment> inner;
         std::unique_ptr<Compartment> outer(new Compartment(
             cube.get(), 3, Ints(0, 0, 1), Ints(1, 1, 1),
             (inner.reset(NewVoxel(0, 1, 0, &father)), &father), 8));
         ASSERT_TRUE(HandleNames(inner.get()));
         EXPECT_EQ(father.reverseConnections.PartnerAt(1), inner.get());
         use(*outer);
       }},
  };
  for (const Case& k : cases)
    k.make(
        [&](Compartment& c)
        {
          EXPECT_TRUE(HandleNames(&c)) << k.what;
          EXPECT_EQ(c.GetConnection(35), &father) << k.what;
          EXPECT_EQ(father.reverseConnections.PartnerAt(0), &c) << k.what;
          EXPECT_EQ(RecordsNaming(father, &c), 1) << k.what;
        });
  EXPECT_EQ(father.reverseConnections.Count(), 0);
}

// Slots freed in any order are reused; compartments that stay keep their
// handles, boxes and records, across many chunks of slots.
TEST(CompartmentPool, SlotsFreedInAnyOrderAreReusedWithoutDisturbingTheCompartmentsThatStay)
{
  const std::uint64_t usedBefore = CompartmentPool::Used();
  std::vector<std::unique_ptr<Compartment>> live;
  for (int i = 0; i < 3 * 4096 + 17; ++i)
    live.emplace_back(NewVoxel(i % 64, (i / 64) % 64, i / 4096));
  // Each compartment names the one made before it as its right neighbour.
  for (std::size_t i = 1; i < live.size(); ++i)
    ASSERT_EQ(live[i]->SetNeigbour(live[i - 1].get(), 10), 0);
  std::mt19937 random(7);
  std::vector<std::size_t> order(live.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t n = 0; n < order.size() / 3; ++n)
    live[order[n]].reset();
  for (int i = 0; i < 5000; ++i)
    live.emplace_back(NewVoxel(i % 64, 63, (i / 64) % 64));
  EXPECT_EQ(CompartmentPool::Used(), usedBefore + live.size() - order.size() / 3);

  for (std::size_t i = 0; i < live.size(); ++i)
  {
    const Compartment* c = live[i].get();
    if (c == nullptr)
      continue;
    ASSERT_TRUE(HandleNames(c)) << i;
    if (i < order.size())
    {
      ASSERT_EQ(c->start[1], static_cast<int>(i % 64)) << i;
      ASSERT_EQ(c->start[3], static_cast<int>(i / 4096)) << i;
      const Compartment* left = i > 0 ? live[i - 1].get() : nullptr;
      ASSERT_EQ(c->GetConnection(10), left) << i;
      ASSERT_EQ(c->connections.Count(), left ? 1 : 0) << i;
    }
    else
      ASSERT_EQ(c->start[2], 63) << i;
  }
  live.clear();
  EXPECT_EQ(CompartmentPool::Used(), usedBefore);
}
