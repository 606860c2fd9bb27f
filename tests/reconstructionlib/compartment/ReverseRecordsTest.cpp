/*
 * Checks that each compartment's own and reverse record stores match plain lists, with and without
 * a voxel grid, then checks VoxelGrid ranks. The fixture changes compartments only through
 * Connect, Disconnect and Destroy. Each helper makes the library call and applies the same change
 * to the forward and reverse maps. ExpectAllSame then compares every live voxel's two stores with
 * its two lists. The parameterised suite runs each test once with the parameter false and once
 * with it true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "tests/reconstructionlib/CompartmentFixtures.h"
#include "tests/reconstructionlib/StoreRecords.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"

namespace
{
using Records = fixtures::StoreRecords;

// A block of 3 x 3 x 3 voxel compartments wired like the finest level (own
// records of every voxel first, then the reverse records in voxel order),
// with or without a voxel grid of the block, then changed at random, against
// plain lists of both directions: after each step every compartment's
// records, their order and its newest record of every kind must agree,
// whichever form its stores have taken.
class ReverseRecordsModel : public ::testing::TestWithParam<bool>
{
protected:
  // Voxels sit at 2..4 on each axis and are filed by (x-2)+3(y-2)+9(z-2); for example, (4,3,2)
  // gives 2+3+0 = 5.
  void SetUp() override
  {
    cube = fixtures::MakeCube(8, 8, 8);
    if (GetParam())
    {
      // The grid spans the whole 8 x 8 x 8 cube, so the block's positions fall inside it.
      gridId = VoxelGrid::Create(8, 8, 8);
      ASSERT_NE(gridId, VoxelGrid::NoGrid);
    }
    for (int z = 2; z <= 4; ++z)
      for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
        {
          voxels.push_back(new Compartment(cube.get(), 1, fixtures::Ints(x, y, z),
                                           fixtures::Ints(1, 1, 1), nullptr, -1));
          grid[(x - 2) + 3 * (y - 2) + 9 * (z - 2)] = voxels.back();
          if (gridId != VoxelGrid::NoGrid)
          {
            // Voxels are appended in z, y, x order, the order the rank test below expects ranks to
            // follow.
            voxels.back()->connections.UseGrid(gridId, voxels.back());
            VoxelGrid::Grid(gridId)->Append(x, y, z, voxels.back());
          }
        }
  }
  // Resetting gridId means the explicit TearDown in the seed loop and gtest's own TearDown never
  // release the same grid twice.
  void TearDown() override
  {
    for (Compartment* c : voxels)
      delete c;
    if (gridId != VoxelGrid::NoGrid)
      VoxelGrid::Release(gridId);
    gridId = VoxelGrid::NoGrid;
  }

  // Returns null outside the block and for destroyed voxels, so neighbours of those are skipped.
  Compartment* At(int x, int y, int z)
  {
    if (x < 2 || x > 4 || y < 2 || y > 4 || z < 2 || z > 4)
      return nullptr;
    return grid[(x - 2) + 3 * (y - 2) + 9 * (z - 2)];
  }
  Compartment* NeighbourOf(Compartment* c, int kind)
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    return At(c->start[1] + o.dx, c->start[2] + o.dy, c->start[3] + o.dz);
  }

  // Stores are front = newest, so every model insert goes at the front. All own records are made
  // before any reverse record.
  void WireLikeTheFinestLevel()
  {
    for (Compartment* c : voxels)
      for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
           ++kind)
        if (Compartment* n = NeighbourOf(c, kind))
        {
          ASSERT_EQ(c->SetOwnNeigbourRecord(n, kind), 0);
          forward[c].insert(forward[c].begin(), {static_cast<short>(kind), n});
        }
    for (Compartment* c : voxels)
      for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
           ++kind)
        if (Compartment* n = NeighbourOf(c, kind))
        {
          // The record names kind, owner c and partner n. It goes into n's reverse store.
          Connection r{static_cast<short>(kind), c, n};
          ASSERT_EQ(n->addToReverseConnectionList(r), 0);
          reverse[n].insert(reverse[n].begin(), {static_cast<short>(kind), c});
        }
  }

  // Removes the first equal pair, searching from the newest. A missing pair fails the test.
  static void Erase(Records& records, short kind, Compartment* partner)
  {
    auto it = std::find(records.begin(), records.end(), std::make_pair(kind, partner));
    ASSERT_NE(it, records.end());
    records.erase(it);
  }

  void Connect(Compartment* from, short kind, Compartment* to)
  {
    ASSERT_EQ(from->addToConnectionList(kind, to), 0);
    forward[from].insert(forward[from].begin(), {kind, to});
    reverse[to].insert(reverse[to].begin(), {kind, from});
  }

  // Removes one record at both ends, the two ends in either order.
  void Disconnect(Compartment* from, short kind, Compartment* to, bool reverseFirst)
  {
    // The caller picks which end is removed first. The test draws both orders.
    Connection r{kind, from, to};
    if (reverseFirst)
    {
      ASSERT_EQ(to->deleteFromReverseConnectionList(r), 0);
    }
    ASSERT_EQ(from->deleteFromConnectionList(r), 0);
    if (!reverseFirst)
    {
      ASSERT_EQ(to->deleteFromReverseConnectionList(r), 0);
    }
    Erase(forward[from], kind, to);
    Erase(reverse[to], kind, from);
  }

  // The model drops every record naming c at the other ends. The checks then require the library's
  // delete to do the same in the partners' stores. Nulling the grid slot stops At and NeighbourOf
  // from returning c.
  void Destroy(Compartment* c)
  {
    for (const auto& r : forward[c])
      Erase(reverse[r.second], r.first, c);
    for (const auto& r : reverse[c])
      Erase(forward[r.second], r.first, c);
    forward.erase(c);
    reverse.erase(c);
    voxels.erase(std::find(voxels.begin(), voxels.end(), c));
    *std::find(std::begin(grid), std::end(grid), c) = nullptr;
    delete c;
  }

  void ExpectAllSame(int step)
  {
    for (Compartment* c : voxels)
    {
      fixtures::ExpectStoreHolds(c->connections, forward[c], step);
      fixtures::ExpectStoreHolds(c->reverseConnections, reverse[c], step);
    }
  }

  std::unique_ptr<DataCube> cube;
  std::uint32_t gridId = VoxelGrid::NoGrid;
  std::vector<Compartment*> voxels;
  Compartment* grid[27] = {}; // by position, null once destroyed
  // Per compartment, its own records (forward) and records naming it as partner (reverse), newest
  // first.
  std::map<Compartment*, Records> forward, reverse;
};
} // namespace

TEST_P(ReverseRecordsModel, FinestLevelWiringGivesEveryVoxelItsNeighboursRecordsInVoxelOrder)
{
  WireLikeTheFinestLevel();
  ExpectAllSame(0);
  // The centre voxel (3,3,3) has all 26 neighbours inside the block.
  EXPECT_EQ(At(3, 3, 3)->reverseConnections.Count(), 26);
}

// Removals at either end first, records of other kinds, neighbours recorded
// again or twice, records that break the position order, destroyed voxels:
// the reverse records stay those of the plain lists.
TEST_P(ReverseRecordsModel, ReverseRecordsAgreeWithPlainListsThroughRandomChanges)
{
  // Each seed starts from a fresh, freshly wired block.
  for (unsigned seed = 1; seed <= 6; ++seed)
  {
    TearDown();
    voxels.clear();
    forward.clear();
    reverse.clear();
    SetUp();
    WireLikeTheFinestLevel();
    std::mt19937 rng(seed);
    // Stops once only one voxel is left, since the last branch needs a second voxel.
    for (int step = 0; step < 120 && voxels.size() > 1; ++step)
    {
      Compartment* c = voxels[rng() % voxels.size()];
      // Actions 0-1 destroy a voxel, 2-5 disconnect a record, 6-7 add a neighbour record, and 8-9
      // add a record to any voxel. When c has no own records, actions 2-5 fall through to adding a
      // neighbour record.
      const unsigned action = rng() % 10;
      if (action < 2)
        Destroy(c);
      else if (action < 6 && !forward[c].empty())
      {
        const auto r = forward[c][rng() % forward[c].size()];
        Disconnect(c, r.first, r.second, rng() % 2 == 0);
      }
      else if (action < 8)
      {
        // A kind whose offset leaves the block adds nothing. A neighbour already recorded gets a
        // duplicate record.
        const int kind = ConnectionKinds::FirstNeighbour + static_cast<int>(rng() % 26);
        if (Compartment* n = NeighbourOf(c, kind))
          Connect(c, static_cast<short>(kind), n);
      }
      else
      {
        // A son or father record, or a neighbour kind naming a far voxel.
        Compartment* other = voxels[rng() % voxels.size()];
        // Action 8 draws kinds 0..8; action 9 draws kinds 9..34.
        const short kind = static_cast<short>(action == 8 ? rng() % 9 : 9 + rng() % 26);
        if (other != c)
          Connect(c, kind, other);
      }
      // Failed ASSERTs inside helpers return only from the helper, so the step checks here before
      // going on.
      if (HasFailure())
        return;
      ExpectAllSame(step + 1);
      if (HasFailure())
        return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutVoxelGrid, ReverseRecordsModel, ::testing::Bool());

TEST(VoxelGridRanks, RankOfEveryVoxelIsTheCountOfVoxelsAddedBeforeIt)
{
  // Occupancies that fill whole words, leave some empty and cross blocks.
  using Case = fixtures::OccupancyCase;
  for (const Case& k : {Case{"sparse", 37, 11, 5, 20}, Case{"dense", 64, 8, 3, 95},
                        Case{"full", 16, 16, 4, 100}, Case{"single row", 300, 1, 1, 50}})
  {
    SCOPED_TRACE(k.name);
    const std::uint32_t id = VoxelGrid::Create(k.nx, k.ny, k.nz);
    ASSERT_NE(id, VoxelGrid::NoGrid);
    VoxelGrid& grid = *VoxelGrid::Grid(id);
    auto cube = fixtures::MakeCube(k.nx, k.ny, k.nz);
    std::mt19937 rng(7);
    // Holds -1 for an empty position, otherwise the count of voxels added before it. For occupied,
    // empty, occupied, the ranks are 0, -1, 1.
    std::vector<std::int64_t> rankAt;
    std::vector<Compartment*> names;
    std::vector<std::unique_ptr<Compartment>> made;
    std::int64_t added = 0;
    for (int z = 0; z < k.nz; ++z)
      for (int y = 0; y < k.ny; ++y)
        for (int x = 0; x < k.nx; ++x)
        {
          const bool occupied = static_cast<int>(rng() % 100) < k.percent;
          rankAt.push_back(occupied ? added : -1);
          names.push_back(nullptr);
          if (occupied)
          {
            made.emplace_back(new Compartment(cube.get(), 3, fixtures::Ints(x, y, z),
                                              fixtures::Ints(1, 1, 1), nullptr, -1));
            names.back() = made.back().get();
            grid.Append(x, y, z, names.back());
            ++added;
          }
        }
    EXPECT_EQ(grid.Count(), added);
    std::size_t i = 0;
    for (int z = 0; z < k.nz; ++z)
      for (int y = 0; y < k.ny; ++y)
        for (int x = 0; x < k.nx; ++x, ++i)
        {
          // RankAt and At are checked at every position, AtRank only where a compartment was
          // added.
          ASSERT_EQ(grid.RankAt(x, y, z), rankAt[i]) << x << " " << y << " " << z;
          ASSERT_EQ(grid.At(x, y, z), names[i]);
          if (rankAt[i] >= 0)
          {
            ASSERT_EQ(grid.AtRank(rankAt[i]), names[i]);
          }
        }
    // Positions outside the grid have rank -1.
    EXPECT_EQ(grid.RankAt(-1, 0, 0), -1);
    EXPECT_EQ(grid.RankAt(k.nx, 0, 0), -1);
    VoxelGrid::Release(id);
  }
}
