#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "reconstructionlib/compartment/VoxelGrid.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
// A grid of nx x ny x nz with `one` added (in z, y, x order) wherever
// occupied(x, y, z) holds; NoGrid when it could not be made.
template <class Occupied>
std::uint32_t GridWhere(int nx, int ny, int nz, Compartment& one, Occupied occupied)
{
  const std::uint32_t id = VoxelGrid::Create(nx, ny, nz);
  if (id == VoxelGrid::NoGrid)
    return id;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (occupied(x, y, z))
          VoxelGrid::Grid(id)->Append(x, y, z, &one);
  return id;
}
} // namespace

// The grid keeps its compartments' handles in pieces; a lookup must find the
// compartment of its voxel in every piece, across piece ends, and nothing
// where no compartment was added, whichever way the compartments were made.
TEST(VoxelGrid, EveryVoxelFindsItsOwnCompartmentAcrossManyPiecesOfHandles)
{
  const int nx = 64, ny = 64, nz = 48;
  auto cube = MakeCube(nx, ny, nz);
  const std::uint32_t id = VoxelGrid::Create(nx, ny, nz);
  ASSERT_NE(id, VoxelGrid::NoGrid);
  VoxelGrid* grid = VoxelGrid::Grid(id);
  auto occupied = [](int x, int y, int z) { return (x + 2 * y + 3 * z) % 5 != 0; };
  std::vector<std::unique_ptr<Compartment>> made;
  // A few built in place: their handles come from the registry's table, not
  // from pool slots.
  std::vector<std::unique_ptr<unsigned char[]>> places;
  std::vector<Compartment*> placed;
  std::vector<Compartment*> at(static_cast<std::size_t>(nx) * ny * nz, nullptr);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
      {
        if (!occupied(x, y, z))
          continue;
        Compartment* c;
        if ((x + y + z) % 97 == 1)
        {
          places.emplace_back(new unsigned char[sizeof(Compartment) + alignof(Compartment)]);
          void* raw = places.back().get();
          std::size_t room = sizeof(Compartment) + alignof(Compartment);
          c = new (std::align(alignof(Compartment), sizeof(Compartment), raw, room))
              Compartment(cube.get(), 3, Ints(x, y, z), Ints(1, 1, 1), nullptr, -1);
          placed.push_back(c);
        }
        else
        {
          made.emplace_back(new Compartment(cube.get(), 3, Ints(x, y, z), Ints(1, 1, 1), nullptr, -1));
          c = made.back().get();
        }
        grid->Append(x, y, z, c);
        at[x + nx * (y + static_cast<std::size_t>(ny) * z)] = c;
      }
  ASSERT_GT(made.size() + placed.size(), 2u * 65536u);
  ASSERT_FALSE(placed.empty());
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        ASSERT_EQ(grid->At(x, y, z), at[x + nx * (y + static_cast<std::size_t>(ny) * z)])
            << x << "," << y << "," << z;
  const int outside[][3] = {{-1, 0, 0}, {nx, 0, 0}, {0, -1, 0}, {0, ny, 0}, {0, 0, -1}, {0, 0, nz}};
  for (const auto& p : outside)
    EXPECT_EQ(grid->At(p[0], p[1], p[2]), nullptr);
  VoxelGrid::Release(id);
  for (Compartment* c : placed)
    c->~Compartment();
}

// A rank leads back to its voxel from any block the search starts at: near
// or far, before or after, across long empty stretches, at the first and
// the last compartment, and in words of a block that hold none.
TEST(VoxelGrid, EveryRankLeadsBackToItsVoxelWhereverTheSearchStarts)
{
  const int nx = 40, ny = 30, nz = 50;
  auto cube = MakeCube(1, 1, 1);
  Compartment one(cube.get(), 3, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  // Clusters with gaps of many empty blocks between them, and single voxels.
  auto occupied = [](int x, int y, int z) {
    return (z < 3 && (x + y) % 7 == 0) || (z >= 20 && z < 22 && x < 10) ||
           (z == 35 && x == 39 && y == 29) || (z == 49 && x > 30 && y > 25) ||
           (x == 0 && y == 0 && z == 0);
  };
  const std::uint32_t id = GridWhere(nx, ny, nz, one, occupied);
  ASSERT_NE(id, VoxelGrid::NoGrid);
  VoxelGrid* grid = VoxelGrid::Grid(id);
  std::vector<std::int64_t> indexOfRank;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (occupied(x, y, z))
          indexOfRank.push_back(grid->IndexOf(x, y, z));
  const std::int64_t count = grid->Count();
  ASSERT_EQ(count, static_cast<std::int64_t>(indexOfRank.size()));
  const std::int64_t lastBlock = (nx * ny * nz - 1) >> 8;
  struct Walk
  {
    const char* name;
    bool descending;
    std::int64_t firstHint; // the block the first search starts at
    bool chained;           // each search starts where the last ended
  };
  const Walk walks[] = {{"down, chained", true, -1, true},
                        {"up, chained", false, -1, true},
                        {"up, from block 0", false, 0, false},
                        {"down, from the last block", true, lastBlock, false},
                        {"up, from past the end", false, lastBlock + 100, false},
                        {"down, from the middle", true, lastBlock / 2, false}};
  for (const Walk& w : walks)
  {
    std::int64_t hint = w.firstHint;
    for (std::int64_t i = 0; i < count; ++i)
    {
      const std::int64_t rank = w.descending ? count - 1 - i : i;
      if (!w.chained)
        hint = w.firstHint;
      const std::int64_t index = grid->IndexOfRank(rank, hint);
      ASSERT_EQ(index, indexOfRank[static_cast<std::size_t>(rank)]) << w.name << ", rank " << rank;
      ASSERT_EQ(grid->RankAtIndex(index), rank) << w.name;
      ASSERT_EQ(hint, index >> 8) << w.name;
    }
  }
  VoxelGrid::Release(id);
}

// Every index, occupied or not, counts the compartments added below it, and
// both ways of counting bits agree, in full and empty words and blocks and
// at their ends.
TEST(VoxelGrid, CountsBelowAnIndexAgreeWithTheVoxelsAddedWhicheverWayBitsAreCounted)
{
  const int nx = 70, ny = 9, nz = 6;
  auto cube = MakeCube(1, 1, 1);
  Compartment one(cube.get(), 3, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  // Full rows, empty slices and a sprinkle, so that words are full, empty
  // and mixed.
  auto occupied = [](int x, int y, int z) {
    return z == 1 || (z == 3 && y > 4) || (z == 5 && (x * 7 + y * 3) % 5 == 0);
  };
  const std::uint32_t id = GridWhere(nx, ny, nz, one, occupied);
  ASSERT_NE(id, VoxelGrid::NoGrid);
  const VoxelGrid* grid = VoxelGrid::Grid(id);
  std::vector<bool> at;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        at.push_back(occupied(x, y, z));
  std::int64_t below = 0;
  for (std::int64_t p = 0; p < static_cast<std::int64_t>(at.size()); ++p)
  {
    ASSERT_EQ(grid->Occupied(p), at[static_cast<std::size_t>(p)]) << p;
    ASSERT_EQ(grid->AddedBefore<PortableBitCount>(p), below) << p;
    ASSERT_EQ(grid->AddedBefore<InstructionBitCount>(p), below) << p;
    const std::int64_t rank = at[static_cast<std::size_t>(p)] ? below : -1;
    ASSERT_EQ(grid->RankAtIndex<PortableBitCount>(p), rank) << p;
    ASSERT_EQ(grid->RankAtIndex<InstructionBitCount>(p), rank) << p;
    below += at[static_cast<std::size_t>(p)];
  }
  VoxelGrid::Release(id);
}
