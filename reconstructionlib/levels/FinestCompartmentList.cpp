#include <cstdlib>
#include <functional>
#include <memory>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
// The first x from `from` on whose foreground byte is set, or nx; 32 bytes,
// then eight, are tested at once, as most of a stack is background.
std::int64_t NextForeground(const unsigned char* row, std::int64_t from, std::int64_t nx)
{
  std::int64_t x = from;
  for (; x + 32 <= nx; x += 32)
  {
    std::uint64_t words[4];
    std::memcpy(words, row + x, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0)
      break;
  }
  for (; x + 8 <= nx; x += 8)
  {
    std::uint64_t word;
    std::memcpy(&word, row + x, sizeof word);
    if (word != 0)
      break;
  }
  while (x < nx && !row[x])
    ++x;
  return x;
}

// The compartments of the slices being wired, by position. With the level's
// voxel grid they are read from the grid: the grid ranks them in the order
// they were made, so a slice's compartments in y, x order are the ranks from
// the grid's count when the slice began. Without a grid they stand in a
// table of four consecutive z-slices: wiring slice z looks only at slices
// z - 1 to z + 1, and slice z + 1 is wired before slice z's reverse records
// are added, so a window of four slices answers every lookup that a table
// over the whole volume would. Slice z lives in slot z % 4. A slot is not
// cleared for its next slice: only entries whose foreground byte is set are
// read, and those the slice has written.
class SliceWindow
{
public:
  SliceWindow(std::int64_t nx, std::int64_t ny, std::int64_t nz)
      : nx(nx), ny(ny), nz(nz), sliceSize(nx * ny)
  {
  }
  ~SliceWindow() { std::free(slots); }

  // Reads the compartments from grid when it is not null, else allocates the
  // table; false when the table cannot be allocated.
  bool Allocate(const VoxelGrid* voxelGrid)
  {
    grid = voxelGrid;
    if (grid != nullptr || sliceSize == 0)
      return true;
    const std::uint64_t limit = SIZE_MAX / (Slots * sizeof(Compartment*));
    if (static_cast<std::uint64_t>(sliceSize) > limit)
      return false;
    slots = static_cast<Compartment**>(std::calloc(Slots * static_cast<std::size_t>(sliceSize),
                                                   sizeof(Compartment*)));
    return slots != nullptr;
  }

  // Called before the compartments of slice z are made.
  void BeginSlice(std::int64_t z)
  {
    if (grid != nullptr)
      firstRank[z % Slots] = grid->Count();
  }
  // Records c, made at (x, y, z) after every compartment of the slice before
  // it in y, x order.
  void Put(std::int64_t x, std::int64_t y, std::int64_t z, Compartment* c)
  {
    if (grid == nullptr)
      Slice(z)[x + nx * y] = c;
  }

  // Reads the compartments of slice z in y, x order: Next(x, y) gives the
  // one at (x, y), which must be the slice's next one.
  class Cursor
  {
  public:
    Cursor(const SliceWindow& window, std::int64_t z)
        : grid(window.grid), rank(grid != nullptr ? window.firstRank[z % Slots] : 0),
          slice(grid != nullptr ? nullptr : window.Slice(z)), nx(window.nx)
    {
    }
    Compartment* Next(std::int64_t x, std::int64_t y)
    {
      return grid != nullptr ? grid->AtRank(rank++) : slice[x + nx * y];
    }

  private:
    const VoxelGrid* grid;
    std::int64_t rank;
    Compartment* const* slice;
    std::int64_t nx;
  };

  // The compartment at (x, y, z) + offset of kind, or null outside the volume.
  Compartment* Neighbour(std::int64_t x, std::int64_t y, std::int64_t z, int kind) const
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const std::int64_t X = x + o.dx, Y = y + o.dy, Z = z + o.dz;
    if (X < 0 || X >= nx || Y < 0 || Y >= ny || Z < 0 || Z >= nz)
      return nullptr;
    if (grid != nullptr)
      return grid->At(X, Y, Z);
    return Slice(Z)[X + nx * Y];
  }

  const std::int64_t nx, ny, nz, sliceSize;

private:
  static constexpr int Slots = 4;
  Compartment** Slice(std::int64_t z) const { return slots + (z % Slots) * sliceSize; }

  const VoxelGrid* grid = nullptr;
  std::int64_t firstRank[Slots] = {};
  Compartment** slots = nullptr;
};

// Foreground of five consecutive z-slices (slice z in slot z % 5), read one
// slice ahead of the compartments, so that each new compartment knows how
// many neighbours it will be wired to; when slice z + 1 has been read, slice
// z - 1 is wired and slice z - 2 takes its reverse records, with the masks of
// slices z - 3 to z still there.
class ForegroundWindow
{
public:
  using SliceReader = std::function<void(std::int64_t, std::vector<unsigned char>&)>;

  ForegroundWindow(std::int64_t nx, std::int64_t ny, std::int64_t nz, SliceReader reader)
      : nx(nx), ny(ny), nz(nz), read(std::move(reader))
  {
    for (auto& m : masks)
      m.resize(static_cast<std::size_t>(nx * ny));
  }

  void Read(std::int64_t z) { read(z, masks[z % Slots]); }
  const unsigned char* Slice(std::int64_t z) const { return masks[z % Slots].data(); }
  // The foreground byte one step of kind away from (x, y, z); 0 outside.
  unsigned char Neighbour(std::int64_t x, std::int64_t y, std::int64_t z, int kind) const
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const std::int64_t X = x + o.dx, Y = y + o.dy, Z = z + o.dz;
    if (X < 0 || X >= nx || Y < 0 || Y >= ny || Z < 0 || Z >= nz)
      return 0;
    return Slice(Z)[X + nx * Y];
  }

  // Foreground voxels among the 26 neighbours of (x, y, z), which must lie in
  // a slice read already, as must its neighbour slices inside the volume.
  int CountNeighbours(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    if (x > 0 && x + 1 < nx && y > 0 && y + 1 < ny && z > 0 && z + 1 < nz)
    {
      // Inside: the 3 x 3 x 3 block needs no bounds test (foreground bytes
      // are 0 or 1).
      int n = 0;
      for (std::int64_t Z = z - 1; Z <= z + 1; ++Z)
      {
        const unsigned char* m = Slice(Z) + (x - 1) + nx * (y - 1);
        for (int row = 0; row < 3; ++row, m += nx)
          n += m[0] + m[1] + m[2];
      }
      return n - 1;
    }
    int n = 0;
    for (std::int64_t Z = z - 1; Z <= z + 1; ++Z)
    {
      if (Z < 0 || Z >= nz)
        continue;
      const unsigned char* m = Slice(Z);
      for (std::int64_t Y = y - 1; Y <= y + 1; ++Y)
      {
        if (Y < 0 || Y >= ny)
          continue;
        for (std::int64_t X = x - 1; X <= x + 1; ++X)
          if (X >= 0 && X < nx)
            n += m[X + nx * Y] != 0;
      }
    }
    return n - 1; // the voxel itself
  }

private:
  const std::int64_t nx, ny, nz;
  SliceReader read;
  static constexpr int Slots = 5;
  std::vector<unsigned char> masks[Slots];
};

// The kinds of the foreground neighbours of an inner voxel at index `at` of
// its mask slice (rows[1]), its neighbour slices in rows[0] and rows[2]: bit
// k for kind k. Written out per kind, with the offsets as constants.
template <std::size_t... I>
std::uint64_t InnerNeighbourKinds(const unsigned char* const rows[3], std::int64_t at,
                                  std::int64_t nx, std::index_sequence<I...>)
{
  std::uint64_t kinds = 0;
  (
      [&] {
        constexpr int kind = ConnectionKinds::FirstNeighbour + static_cast<int>(I);
        constexpr ConnectionKinds::Offset o = ConnectionKinds::OffsetOfKind(kind);
        kinds |= std::uint64_t(rows[o.dz + 1][at + o.dx + nx * o.dy]) << kind;
      }(),
      ...);
  return kinds;
}

// The plain method's wiring of slice z visits the voxels in y, x order and
// each voxel's neighbours in kind order 9 to 34. Here visit(c, kinds, gather)
// is called per voxel c in that order, with bit k of kinds set for each
// neighbour; gather(n) sets n[k] to the neighbour of each kind k in kinds,
// for a visit that needs them. Called for the slices in order once slice
// z + 1 exists, the visits come in the same global order as a wiring pass
// over a table of the whole volume. The kinds are read from the foreground
// masks, which mark exactly the voxels that have compartments in an eighth
// of the bytes; the masks of slices z - 1 to z + 1 must be in the window.
template <class Visit>
void WireSlice(const SliceWindow& window, const ForegroundWindow& masks, std::int64_t z,
               Visit visit)
{
  const std::int64_t nx = window.nx, ny = window.ny, nz = window.nz;
  SliceWindow::Cursor compartments(window, z);
  const unsigned char* mask = masks.Slice(z);
  const bool innerSlice = z > 0 && z + 1 < nz;
  const unsigned char* rows[3] = {innerSlice ? masks.Slice(z - 1) : nullptr, mask,
                                  innerSlice ? masks.Slice(z + 1) : nullptr};
  auto neighbours = [&](std::int64_t x, std::int64_t y, std::uint64_t kinds, Compartment** n) {
    for (std::uint64_t rest = kinds; rest != 0; rest &= rest - 1)
    {
      const int kind = __builtin_ctzll(rest);
      n[kind] = window.Neighbour(x, y, z, kind);
    }
  };
  for (std::int64_t y = 0; y < ny; ++y)
  {
    const unsigned char* row = mask + nx * y;
    const bool innerRow = innerSlice && y > 0 && y + 1 < ny;
    for (std::int64_t x = NextForeground(row, 0, nx); x < nx; x = NextForeground(row, x + 1, nx))
    {
      Compartment* c = compartments.Next(x, y);
      std::uint64_t kinds = 0;
      if (innerRow && x > 0 && x + 1 < nx)
        kinds = InnerNeighbourKinds(rows, x + nx * y, nx,
                                    std::make_index_sequence<ConnectionKinds::LastNeighbour -
                                                             ConnectionKinds::FirstNeighbour + 1>());
      else
        for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
             ++kind)
          kinds |= std::uint64_t(masks.Neighbour(x, y, z, kind)) << kind;
      visit(c, kinds, [&](Compartment** n) { neighbours(x, y, kinds, n); });
    }
  }
}

void ReportAllocationFailure()
{
  std::cerr << "multicompartmentlist: create from scratch : Can not malloc quit!" << std::endl;
}
} // namespace

int MultiCompartmentList::createFinestCompartmentListFromScratch()
{
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  SliceWindow window(nx, ny, nz);
  std::vector<unsigned char> foreground;
  std::unique_ptr<ForegroundWindow> masks;
  try
  {
    foreground.resize(static_cast<std::size_t>(nx * ny));
    masks = std::make_unique<ForegroundWindow>(
        nx, ny, nz, [this](std::int64_t z, std::vector<unsigned char>& f) {
          ReadForegroundSlice(z, f);
        });
  }
  catch (const std::exception&)
  {
    ReportAllocationFailure();
    return 1;
  }
  const int previousLevel = level;
  ++maxlevel;
  level = maxlevel;
  CompartmentList* list = nullptr;
  try
  {
    list = new CompartmentList(Source(), maxlevel, callback);
    levels.push_back(list);
    list->voxelGrid = VoxelGrid::Create(nx, ny, nz);
  }
  catch (const std::bad_alloc&)
  {
    std::cout << "Cant malloc!\n" << std::endl;
    std::exit(1);
  }
  // When memory runs out, the half-built level goes, so that the finest
  // level stays what it was.
  auto abandonLevel = [&] {
    ReportAllocationFailure();
    levels.pop_back();
    delete list;
    --maxlevel;
    level = previousLevel;
    return 1;
  };
  VoxelGrid* grid =
      list->voxelGrid != VoxelGrid::NoGrid ? VoxelGrid::Grid(list->voxelGrid) : nullptr;
  if (!window.Allocate(grid))
    return abandonLevel();
  std::cout << "Create compartments" << std::endl;

  if constexpr (!ImagePath)
  {
    // The count is printed before the wiring starts, and creation and wiring
    // run slice by slice, so the foreground is counted first.
    std::int64_t count = 0;
    for (std::int64_t z = 0; z < nz; ++z)
    {
      ReadForegroundSlice(z, foreground);
      for (unsigned char f : foreground)
        count += f;
    }
    std::cout << "Created: " << count << " compartments" << std::endl;
    std::cout << "Set neigbours" << std::endl;
  }

  Vector<int> start(3);
  Vector<int> size(3);
  size[1] = size[2] = size[3] = 1;
  // Each SetNeigbour call of the plain wiring in two passes, with the same
  // records in the same order: a slice's own records first, its partners'
  // reverse records once the partners' own records exist too, so that these
  // can stay mirrored (see ConnectionStore). A voxel that takes its records
  // at once gets those of both passes in the first (its reverse records
  // follow from its own); the second pass then adds records only to the
  // others, which are counted as they are made.
  std::int64_t oneByOne = 0;
  auto wire = [&](std::int64_t z) {
    if constexpr (!ImagePath)
      std::cout << "Percentage=" << 100 * z / nz << std::endl;
    WireSlice(window, *masks, z, [](Compartment* c, std::uint64_t kinds, auto gather) {
      // Such a voxel's stores are still empty here: the second pass skips it.
      if (c->TakesVoxelNeigboursAtOnce() && c->SetVoxelNeigboursAtOnce(kinds))
        return;
      Compartment* n[ConnectionKinds::NumberOfKinds];
      gather(n);
      for (std::uint64_t rest = kinds; rest != 0; rest &= rest - 1)
      {
        const int kind = __builtin_ctzll(rest);
        c->SetOwnNeigbourRecord(n[kind], kind);
      }
    });
  };
  auto wireReverse = [&](std::int64_t z) {
    if (oneByOne == 0)
      return;
    WireSlice(window, *masks, z, [](Compartment* c, std::uint64_t kinds, auto gather) {
      Compartment* n[ConnectionKinds::NumberOfKinds];
      gather(n);
      for (std::uint64_t rest = kinds; rest != 0; rest &= rest - 1)
      {
        const int kind = __builtin_ctzll(rest);
        if (n[kind]->TakesVoxelNeigboursAtOnce())
          continue;
        Connection r{static_cast<short>(kind), c, n[kind]};
        n[kind]->addToReverseConnectionList(r);
      }
    });
  };
  try
  {
    if (nz > 0)
      masks->Read(0);
    for (std::int64_t z = 0; z < nz; ++z)
    {
      if (z + 1 < nz)
        masks->Read(z + 1);
      const unsigned char* foreground = masks->Slice(z);
      window.BeginSlice(z);
      for (std::int64_t y = 0; y < ny; ++y)
      {
        const unsigned char* row = foreground + nx * y;
        for (std::int64_t x = NextForeground(row, 0, nx); x < nx;
             x = NextForeground(row, x + 1, nx))
        {
          start[1] = static_cast<int>(x);
          start[2] = static_cast<int>(y);
          start[3] = static_cast<int>(z);
          Compartment* c = new Compartment(Source(), level, start, size, nullptr, -1);
          if (grid != nullptr)
          {
            c->connections.UseGrid(list->voxelGrid, c);
            try
            {
              grid->Append(x, y, z, c);
            }
            catch (...)
            {
              delete c;
              throw;
            }
          }
          // Every neighbour makes one record at each end: room for exactly
          // that many spares the stores their growth. A voxel that takes its
          // records at once keeps none in blocks of its own, and needs none.
          const bool atOnce = c->TakesVoxelNeigboursAtOnce();
          if (!atOnce)
          {
            const int neighbours = masks->CountNeighbours(x, y, z);
            if (!c->connections.Reserve(neighbours) ||
                !c->reverseConnections.Reserve(neighbours))
            {
              delete c;
              throw std::bad_alloc();
            }
          }
          try
          {
            list->addElementFront(c);
          }
          catch (...)
          {
            delete c;
            throw;
          }
          window.Put(x, y, z, c);
          oneByOne += atOnce ? 0 : 1;
        }
      }
      if (z > 0)
        wire(z - 1);
      if (z > 1)
        wireReverse(z - 2);
    }
    if (nz > 0)
      wire(nz - 1);
    if (nz > 1)
      wireReverse(nz - 2);
    if (nz > 0)
      wireReverse(nz - 1);
  }
  catch (const std::bad_alloc&)
  {
    return abandonLevel();
  }

  list->neigbourhoodType = 26;
  std::cout << *list << std::endl;
  if constexpr (!ImagePath)
    std::cout << "Finished Set neigbours" << std::endl;
  return 0;
}

namespace
{
void PrintPosition(const Vector<int>& position)
{
  for (int i = 1; i <= position.length; ++i)
    std::cout << i << ":" << position[i] << std::endl;
}
} // namespace

Compartment* MultiCompartmentList::FindFinestCompartmentSurroundingInFinestList(Vector<int> position)
{
  if (levels.empty())
  {
    std::cout << "List is empty!" << std::endl;
    return nullptr;
  }
  for (Compartment* c : levels.back()->compartments)
  {
    if (c->IsPointInCompartment(position))
    {
      if constexpr (!ImagePath)
      {
        std::cout << "Found compartment surrounding";
        PrintPosition(position);
        std::cout << std::endl << c << std::endl;
      }
      return c;
    }
  }
  std::cout << "Did not find any compartments surrounding this position" << std::endl;
  return nullptr;
}

Compartment* MultiCompartmentList::FindFinestCompartmentSurrounding(Vector<int> position)
{
  if (levels.empty())
  {
    std::cout << "List is empty!" << std::endl;
    return nullptr;
  }
  for (Compartment* c : levels.front()->compartments)
  {
    if (c->IsPointInCompartment(position))
    {
      if constexpr (!ImagePath)
      {
        std::cout << "Found compartment surrounding";
        PrintPosition(position);
        std::cout << std::endl << c << std::endl;
      }
      return FindFinestCompartmentSurrounding(c, position);
    }
  }
  std::cout << "Did not find any compartments surrounding this position" << std::endl;
  return nullptr;
}

Compartment* MultiCompartmentList::FindFinestCompartmentSurrounding(Compartment* c,
                                                                    Vector<int> position)
{
  // Iterative descent: one step per level.
  for (;;)
  {
    Compartment* next = nullptr;
    for (short i = 0; i <= 8; ++i)
    {
      Compartment* son = c->GetConnection(i);
      if (son != nullptr && son->IsPointInCompartment(position))
      {
        std::cout << "Is in Comp!!!" << std::endl;
        next = son;
        break;
      }
    }
    if (next == nullptr)
      return c;
    c = next;
  }
}

namespace
{
// Steps 3 to 5 of both body placements; `announce` prints "Body Compartment:".
int PlaceBody(Compartment* c, int maxlevel, bool announce, Compartment*& multiBody,
              CompartmentList* finest)
{
  if (c == nullptr)
  {
    std::cerr << "Cant find Origin!!!" << std::endl;
    return 11002;
  }
  if (c->level < maxlevel)
  {
    std::cerr << "Does not belong to maxlevel=" << maxlevel << std::endl;
    std::cerr << "Level of Comp is:" << c->level << std::endl;
    return 11002;
  }
  if (announce)
    std::cout << "Body Compartment:" << std::endl;
  std::cout << *c << std::endl;
  c->flags |= BODY;
  multiBody = c;
  finest->bodyCompartment = c;
  return 0;
}
} // namespace

int MultiCompartmentList::SetBodyDirectFromFinestList(Vector<int> position)
{
  if constexpr (!ImagePath)
  {
    std::cout << "Search for finest compartment surrounding body at : " << std::endl;
    PrintPosition(position);
    std::cout << std::endl;
  }
  Compartment* c = FindFinestCompartmentSurroundingInFinestList(position);
  return PlaceBody(c, maxlevel, !ImagePath, bodyCompartment,
                   levels.empty() ? nullptr : levels.back());
}

int MultiCompartmentList::SetBody(Vector<int> position)
{
  if constexpr (!ImagePath)
  {
    std::cout << "Search for finest compartment surrounding body at : " << std::endl;
    PrintPosition(position);
    std::cout << std::endl;
  }
  Compartment* c = FindFinestCompartmentSurrounding(position);
  return PlaceBody(c, maxlevel, true, bodyCompartment, levels.empty() ? nullptr : levels.back());
}
