#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "reconstructionlib/compartment/VoxelGrid.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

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
