#ifndef RECONSTRUCTIONLIB_VOXELGRID_H
#define RECONSTRUCTIONLIB_VOXELGRID_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "reconstructionlib/compartment/BitCount.h"
#include "reconstructionlib/compartment/CompartmentRegistry.h"

class Compartment;

// The voxel compartments of one finest level by position, so that a voxel's
// own neighbour records need not name their partners (see ConnectionStore).
// Per block of 256 voxels of the volume a bit per voxel says whether a
// compartment lies there and a count gives the rank of a set bit among all;
// the compartments' handles stand in z, y, x order, in pieces of 65536 (no
// copy and little slack as they grow): four bytes per compartment, 40 per 256
// voxels, and a lookup in constant time (mostly three cache lines). Grids are
// named by small ids; a grid lives while
// it has users (its list and every store that reads through it). Grids are
// made and used on one thread, as compartments are.
class VoxelGrid
{
public:
  static constexpr std::uint32_t NoGrid = 0xFFFFFFFFu;

  // A grid for a volume of nx x ny x nz voxels with one user, or NoGrid when
  // memory ran out.
  static std::uint32_t Create(std::int64_t nx, std::int64_t ny, std::int64_t nz);
  static VoxelGrid* Grid(std::uint32_t id) { return table[id]; }
  static void AddUser(std::uint32_t id) { ++Grid(id)->users; }
  // One user less; the grid goes with its last.
  static void Release(std::uint32_t id);

  // Adds the voxel at (x, y, z), after every voxel added before in z, y, x
  // order. Throws std::bad_alloc when memory ran out.
  void Append(std::int64_t x, std::int64_t y, std::int64_t z, Compartment* c);
  // The compartment added at (x, y, z), or null when none was or the position
  // lies outside. After that compartment was destroyed, whatever holds its
  // handle now (or nothing): callers ask only for live ones.
  Compartment* At(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    const std::int64_t rank = RankAt(x, y, z);
    return rank < 0 ? nullptr : AtRank(rank);
  }

  // Compartments are ranked by the order they were added in (0, 1, ...).
  std::int64_t Count() const { return added; }
  Compartment* AtRank(std::int64_t rank) const
  {
    return CompartmentRegistry::At(handles[static_cast<std::size_t>(rank >> PieceBits)]
                                          [static_cast<std::size_t>(rank & (PieceSize - 1))]);
  }
  // Rank of the compartment added at (x, y, z), or -1 when none was or the
  // position lies outside.
  std::int64_t RankAt(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    if (x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz)
      return -1;
    return RankAtIndex(IndexOf(x, y, z));
  }
  // The same by the position's index in the volume (x fastest), which must
  // lie inside; StepOf gives the index step of a voxel offset.
  std::int64_t IndexOf(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    return x + nx * (y + ny * z);
  }
  std::int64_t StepOf(int dx, int dy, int dz) const { return dx + nx * (dy + ny * dz); }
  bool HoldsIndex(std::int64_t p) const { return p >= 0 && p < nx * ny * nz; }
  void PositionOfIndex(std::int64_t p, std::int64_t& x, std::int64_t& y, std::int64_t& z) const
  {
    x = p % nx;
    y = (p / nx) % ny;
    z = p / (nx * ny);
  }
  // Rank lookups are always inlined: a caller compiled for the bit-count
  // instruction then counts by it.
  template <class Count = PortableBitCount>
  __attribute__((always_inline)) std::int64_t RankAtIndex(std::int64_t p) const
  {
    return Occupied(p) ? AddedBefore<Count>(p) : -1;
  }
  // Whether a compartment was added at the index (which must lie inside).
  bool Occupied(std::int64_t p) const
  {
    return (blocks[p >> 8].occupied[(p >> 6) & 3] >> (p & 63)) & 1;
  }
  // Whether compartments were added at p, p + 1 and p + 2 (inside), as bits
  // 0, 1 and 2: one word read where the three lie in one.
  unsigned OccupancyOfThree(std::int64_t p) const
  {
    const int bit = static_cast<int>(p & 63);
    if (bit <= 61)
      return static_cast<unsigned>(blocks[p >> 8].occupied[(p >> 6) & 3] >> bit) & 7u;
    return unsigned(Occupied(p)) | unsigned(Occupied(p + 1)) << 1 | unsigned(Occupied(p + 2)) << 2;
  }
  // Compartments added at indices below p (inside): the rank of the next one
  // added at p or above.
  template <class Count = PortableBitCount>
  __attribute__((always_inline)) std::int64_t AddedBefore(std::int64_t p) const
  {
    const Block& b = blocks[p >> 8];
    const int word = static_cast<int>((p >> 6) & 3);
    const std::uint64_t below = (std::uint64_t(1) << (p & 63)) - 1;
    const std::uint32_t rank = b.before + (word > 0 ? b.inWordsBefore[word - 1] : 0u);
    return rank + static_cast<std::uint32_t>(Count::Of(b.occupied[word] & below));
  }

  // Index in the volume of the compartment of the given rank (below Count()).
  // block is the block of the last lookup, or -1: a lookup near it reads
  // few blocks (a search widening from there), and leaves it at this one.
  std::int64_t IndexOfRank(std::int64_t rank, std::int64_t& block) const
  {
    block = BlockOfRank(rank, block);
    const Block& b = blocks[block];
    const std::uint32_t local = static_cast<std::uint32_t>(rank) - b.before;
    int word = 3;
    while (word > 0 && b.inWordsBefore[word - 1] > local)
      --word;
    const std::uint32_t inWord = local - (word > 0 ? b.inWordsBefore[word - 1] : 0u);
    return (block << 8) + word * 64 + NthSetBit(b.occupied[word], static_cast<int>(inWord));
  }

private:
  // The last block that counts no more than rank compartments before it.
  std::int64_t BlockOfRank(std::int64_t rank, std::int64_t hint) const
  {
    if (hint < 0 || hint >= blocksCounted)
      hint = blocksCounted - 1;
    // blocks[low] counts no more before it, and high is the first block
    // that counts more (or blocksCounted).
    std::int64_t low = hint, high = hint;
    if (blocks[hint].before <= rank)
      for (std::int64_t step = 1;; step *= 2)
      {
        high = low + step;
        if (high >= blocksCounted)
        {
          high = blocksCounted;
          break;
        }
        if (blocks[high].before > rank)
          break;
        low = high;
      }
    else
      for (std::int64_t step = 1;; step *= 2)
      {
        low = high - step;
        if (low <= 0)
        {
          low = 0; // counts none before it
          break;
        }
        if (blocks[low].before <= rank)
          break;
        high = low;
      }
    while (high - low > 1)
    {
      const std::int64_t middle = low + (high - low) / 2;
      if (blocks[middle].before <= rank)
        low = middle;
      else
        high = middle;
    }
    return low;
  }

  VoxelGrid(std::int64_t nx, std::int64_t ny, std::int64_t nz) : nx(nx), ny(ny), nz(nz) {}
  ~VoxelGrid();
  static VoxelGrid** table; // grids by id, null for ids free
  static std::uint32_t tableSize;

  struct Block
  {
    std::uint64_t occupied[4]; // a bit per voxel, x fastest
    std::uint32_t before;      // compartments added before the block
    // Compartments of the block in its words before word 1, 2 and 3 (in
    // what would be padding): a lookup counts the bits of one word only.
    std::uint8_t inWordsBefore[3];
  };
  static_assert(sizeof(Block) == 40, "the counts of the words fit the block's padding");
  const std::int64_t nx, ny, nz;
  std::int64_t users = 1;
  Block* blocks = nullptr;
  std::int64_t blocksCounted = 0; // blocks whose count is set
  static constexpr int PieceBits = 16;
  static constexpr std::uint32_t PieceSize = std::uint32_t(1) << PieceBits;
  std::vector<std::unique_ptr<std::uint32_t[]>> handles;
  std::uint32_t added = 0;
};

#endif
