/*
 * Keeps a static table of grid pointers and builds each grid's occupancy blocks as compartments
 * are appended. Create reuses the first free slot or doubles the table, then allocates the grid
 * and a zeroed block array. Release drops one user and deletes the grid at the last, freeing its
 * slot for a later Create. Append must come in rising index order, because it fills the per-block
 * counts only up to the block it writes.
 */
#include "reconstructionlib/compartment/VoxelGrid.h"

#include <new>

#include "reconstructionlib/compartment/Compartment.h"


VoxelGrid** VoxelGrid::table = nullptr;
std::uint32_t VoxelGrid::tableSize = 0;

std::uint32_t VoxelGrid::Create(std::int64_t nx, std::int64_t ny, std::int64_t nz)
{
  // Refuses volumes above 2^40 voxels, dividing rather than multiplying so the check cannot
  // overflow: nx = ny = nz = 2^14 gives 2^40 / 2^28 = 2^12 < nx, so NoGrid.
  if (nx <= 0 || ny <= 0 || nz <= 0 || nx > (std::int64_t(1) << 40) / ny / nz)
    return NoGrid;
  std::uint32_t id = 0;
  // The first null slot is taken, so ids of released grids come back.
  while (id < tableSize && table[id] != nullptr)
    ++id;
  if (id == tableSize)
  {
    // The table grows 4, 8, 16, ...; on a failed realloc the old table stays valid.
    const std::uint32_t newSize = tableSize == 0 ? 4 : 2 * tableSize;
    auto* grown = static_cast<VoxelGrid**>(std::realloc(table, newSize * sizeof(VoxelGrid*)));
    if (grown == nullptr)
      return NoGrid;
    // realloc leaves the new slots unset, and the scan above treats only null as free.
    for (std::uint32_t i = tableSize; i < newSize; ++i)
      grown[i] = nullptr;
    table = grown;
    tableSize = newSize;
  }
  VoxelGrid* grid = new (std::nothrow) VoxelGrid(nx, ny, nz);
  if (grid == nullptr)
    return NoGrid;
  // One Block per 256 voxels, rounded up: 1000 voxels need 4. calloc zeroes every bit and count.
  const std::int64_t blocks = (nx * ny * nz + 255) / 256;
  grid->blocks = static_cast<Block*>(std::calloc(static_cast<std::size_t>(blocks), sizeof(Block)));
  if (grid->blocks == nullptr)
  {
    delete grid;
    return NoGrid;
  }
  table[id] = grid;
  return id;
}

VoxelGrid::~VoxelGrid()
{
  std::free(blocks);
}

void VoxelGrid::Release(std::uint32_t id)
{
  if (--table[id]->users == 0)
  {
    delete table[id];
    table[id] = nullptr;
  }
}

void VoxelGrid::Append(std::int64_t x, std::int64_t y, std::int64_t z, Compartment* c)
{
  const std::int64_t p = x + nx * (y + ny * z);
  const std::int64_t block = p >> 8;
  // A new piece of 65536 handles starts whenever added is a multiple of PieceSize, the first call
  // included.
  if ((added & (PieceSize - 1)) == 0)
  {
    std::unique_ptr<std::uint32_t[]> piece(new std::uint32_t[PieceSize]);
    handles.push_back(std::move(piece));
  }
  handles.back()[added & (PieceSize - 1)] = c->Handle();
  // Every block from the last counted up to this one gets before = added, empty blocks skipped
  // over included: a first append at p = 600 sets before = 0 for blocks 0, 1 and 2.
  for (; blocksCounted <= block; ++blocksCounted)
    blocks[blocksCounted].before = added;
  ++added;
  const int word = static_cast<int>((p >> 6) & 3);
  blocks[block].occupied[word] |= std::uint64_t(1) << (p & 63);
  // inWordsBefore[w] counts words 0..w, so a voxel in word 1 raises entries 1 and 2.
  for (int w = word; w < 3; ++w)
    ++blocks[block].inWordsBefore[w];
}
