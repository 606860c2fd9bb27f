#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "tests/reconstructionlib/CompartmentFixtures.h"
#include "tests/reconstructionlib/StoreRecords.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/ConnectionStore.h"

namespace
{
// The store against a plain list of (kind, partner) records, front = newest:
// after every step the records, their order and the newest record of every
// kind must agree.
class ConnectionStoreModel : public ::testing::Test
{
protected:
  void SetUp() override
  {
    cube = fixtures::MakeCube(8, 8, 8);
    for (int i = 0; i < 5; ++i)
      partners.push_back(std::make_unique<Compartment>(cube.get(), 1, fixtures::Ints(i, 0, 0),
                                                       fixtures::Ints(1, 1, 1), nullptr, -1));
  }

  template <bool KindIndex>
  void ExpectSame(const ConnectionStore<KindIndex>& store,
                  const std::vector<std::pair<short, Compartment*>>& model, int step)
  {
    fixtures::ExpectStoreHolds(store, model, step);
  }

  template <bool KindIndex>
  void RunRandomSteps(int steps, int maxRecords, unsigned seed, unsigned growPercent = 50,
                      std::vector<short> kinds = {-1, 9, 17, 18, 35, 38})
  {
    ConnectionStore<KindIndex> store;
    std::vector<std::pair<short, Compartment*>> model;
    std::mt19937 rng(seed);
    // Few kinds and partners, so that equal and same-kind records are common.
    for (int step = 0; step < steps; ++step)
    {
      const short kind = kinds[rng() % kinds.size()];
      Compartment* partner = rng() % 7 == 0 ? nullptr : partners[rng() % partners.size()].get();
      // The second half of the run reverses the drift, so a store that grew
      // shrinks again.
      const unsigned percent = step < steps / 2 ? growPercent : 100 - growPercent;
      const bool grow = static_cast<int>(model.size()) < maxRecords && rng() % 100 < percent;
      if (grow || model.empty())
      {
        ASSERT_TRUE(store.PushFront(kind, partner));
        model.insert(model.begin(), {kind, partner});
      }
      else
      {
        const auto& victim = model[rng() % model.size()];
        const short k = rng() % 4 == 0 ? kind : victim.first;
        Compartment* p = rng() % 4 == 0 ? partner : victim.second;
        bool inModel = false;
        for (auto it = model.begin(); it != model.end(); ++it)
          if (it->first == k && it->second == p)
          {
            model.erase(it);
            inModel = true;
            break;
          }
        EXPECT_EQ(store.EraseFirst(k, p), inModel) << "step " << step;
      }
      ExpectSame(store, model, step);
      if (HasFailure())
        return;
      largest = std::max(largest, model.size());
    }
  }

  std::unique_ptr<DataCube> cube;
  std::vector<std::unique_ptr<Compartment>> partners;
  std::size_t largest = 0;
};
} // namespace

TEST_F(ConnectionStoreModel, IndexedStoreAgreesWithAPlainListUnderRandomPushesAndErasures)
{
  RunRandomSteps<true>(3000, 40, 7);
}

TEST_F(ConnectionStoreModel, ReverseStoreAgreesWithAPlainListUnderRandomPushesAndErasures)
{
  RunRandomSteps<false>(3000, 40, 11);
}

// A store whose kinds ascend (a voxel's neighbours, wired in kind order) is
// looked up through its kind bits: erasures keep it ordered, a record of a
// kind not above the others makes it scan, and Clear orders it again.
TEST_F(ConnectionStoreModel, OrderedStoreAgreesWithAPlainListThroughErasuresAndDisorder)
{
  std::mt19937 rng(29);
  ConnectionStore<true> store;
  for (int round = 0; round < 40; ++round)
  {
    std::vector<std::pair<short, Compartment*>> model;
    int step = 0;
    for (short kind = 0; kind < 36; ++kind)
      if (rng() % 3 != 0)
      {
        Compartment* partner = partners[rng() % partners.size()].get();
        ASSERT_TRUE(store.PushFront(kind, partner));
        model.insert(model.begin(), {kind, partner});
        ExpectSame(store, model, step++);
      }
    for (int erasures = 0; erasures < 10 && !model.empty(); ++erasures)
    {
      const auto victim = model[rng() % model.size()];
      // Now and then a record the store does not hold: same kind, other partner.
      Compartment* p = rng() % 4 == 0 ? partners[rng() % partners.size()].get() : victim.second;
      const bool held = p == victim.second;
      if (held)
        model.erase(std::find(model.begin(), model.end(), victim));
      EXPECT_EQ(store.EraseFirst(victim.first, p), held);
      ExpectSame(store, model, step++);
    }
    if (round % 2 == 0)
    {
      // Out of order: a kind not above the newest, or one outside 0..35.
      const short kind = model.empty() || round % 4 == 0 ? 37 : model.back().first;
      ASSERT_TRUE(store.PushFront(kind, partners[0].get()));
      model.insert(model.begin(), {kind, partners[0].get()});
      ExpectSame(store, model, step++);
      ASSERT_TRUE(store.PushFront(20, partners[1].get()));
      model.insert(model.begin(), {20, partners[1].get()});
      ExpectSame(store, model, step++);
    }
    if (HasFailure())
      return;
    store.Clear();
  }
}

// A voxel's reverse store keeps no kinds while each record's kind is the step
// from its partner to the voxel; any other record (another kind, a partner
// that is no neighbour, none) writes the kinds out. Both agree with the list.
TEST_F(ConnectionStoreModel, ReverseStoreOfAVoxelAgreesWithAPlainListWhileKindsFollowPositions)
{
  auto owner = std::make_unique<Compartment>(cube.get(), 1, fixtures::Ints(3, 3, 3),
                                             fixtures::Ints(1, 1, 1), nullptr, -1);
  std::vector<std::unique_ptr<Compartment>> around;
  for (int z = 2; z <= 4; ++z)
    for (int y = 2; y <= 4; ++y)
      for (int x = 2; x <= 4; ++x)
        if (x != 3 || y != 3 || z != 3)
          around.push_back(std::make_unique<Compartment>(
              cube.get(), 1, fixtures::Ints(x, y, z), fixtures::Ints(1, 1, 1), nullptr, -1));
  auto stepKind = [&](const Compartment* p) {
    return static_cast<short>(ConnectionKinds::KindOfOffset(3 - p->start[1], 3 - p->start[2],
                                                            3 - p->start[3]));
  };
  std::mt19937 rng(31);
  ConnectionStore<false> store;
  store.SetOwner(owner.get());
  for (int round = 0; round < 30; ++round)
  {
    std::vector<std::pair<short, Compartment*>> model;
    int step = 0;
    for (int n = 0; n < 40; ++n)
    {
      const bool grow = model.empty() || rng() % 3 != 0;
      if (grow)
      {
        Compartment* p = around[rng() % around.size()].get();
        short kind = stepKind(p);
        // In odd rounds, once, a record that breaks the rule.
        if (round % 2 == 1 && n == 20)
        {
          const int breaker = round % 6;
          if (breaker == 1)
            kind = static_cast<short>(kind == 9 ? 10 : 9);
          else if (breaker == 3)
            p = partners[4].get(); // (4, 0, 0): no neighbour
          else
            p = nullptr;
        }
        ASSERT_TRUE(store.PushFront(kind, p));
        model.insert(model.begin(), {kind, p});
      }
      else
      {
        const auto victim = model[rng() % model.size()];
        model.erase(std::find(model.begin(), model.end(), victim));
        EXPECT_TRUE(store.EraseFirst(victim.first, victim.second));
      }
      ExpectSame(store, model, step++);
      if (HasFailure())
        return;
    }
    store.Clear();
  }
}

// Stores of hundreds of records, with kinds repeated: lookups scan.
TEST_F(ConnectionStoreModel, LargeIndexedStoreAgreesWithAPlainList)
{
  RunRandomSteps<true>(3000, 300, 13, 80);
  EXPECT_GT(largest, 256u);
}

// Kinds beyond one byte (any short is a valid kind) widen the store's kinds
// without losing a record.
TEST_F(ConnectionStoreModel, KindsBeyondOneByteAgreeWithAPlainList)
{
  RunRandomSteps<true>(2000, 40, 19, 50, {9, 17, 300, -200, 35});
  RunRandomSteps<false>(2000, 40, 23, 50, {127, -128, 128, 18});
}

TEST_F(ConnectionStoreModel, ReserveKeepsTheRecordsAndTheirOrder)
{
  ConnectionStore<true> store;
  ASSERT_TRUE(store.PushFront(17, partners[0].get()));
  ASSERT_TRUE(store.PushFront(18, partners[1].get()));
  ASSERT_TRUE(store.Reserve(26));
  ASSERT_TRUE(store.Reserve(3));
  ExpectSame(store, {{18, partners[1].get()}, {17, partners[0].get()}}, 0);
}
