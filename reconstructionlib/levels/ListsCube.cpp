// Members of the list classes that read the DataCube.
#include <cstdlib>
#include <iostream>
#include <new>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

// Starts with a 6-neighbourhood and no compartments. Each list takes the next value of the shared
// IDCounter as its id.
CompartmentList::CompartmentList(DataCube* cube, int level, ProgressCallback callback)
    : neigbourhoodType(6), callback(callback), cube(cube), nrOfCompartments(0), id(IDCounter++),
      level(level), nrOfShells(0), bodyCompartment(nullptr), cellBody(nullptr)
{
}

CompartmentList::CompartmentList(DataCube* cube, int level)
    : CompartmentList(cube, level, EmptyCallBackFunction)
{
}

// The root list must exist before the whole-cube compartment, which has no father and son index
// -1, is added to levels.front(). level and maxlevel both start at 1.
MultiCompartmentList::MultiCompartmentList(DataCube* cube, ProgressCallback callback)
    : callback(callback), cube(cube), level(1), maxlevel(1), bodyCompartment(nullptr)
{
  CreateRootLevel();
  // Compartment boxes are relative to the cube's own box: the cube's start
  // (which a TIFF description may set) plays no part in addressing its
  // values, so the root starts at 0 like the voxel offsets of every read.
  Vector<int> origin(cube->start.length);
  origin.SetZero();
  levels.front()->addElementFront(new Compartment(cube, 0, origin, cube->size, nullptr, -1));
}

MultiCompartmentList::MultiCompartmentList(DataCube* cube)
    : MultiCompartmentList(cube, EmptyCallBackFunction)
{
}

// Sizes are indexed from 1, axis 1 being x. A cube with fewer than three dimensions gets nz = 1,
// so slice loops run once.
void MultiCompartmentList::Extent(std::int64_t& nx, std::int64_t& ny, std::int64_t& nz) const
{
  nx = cube->size[1];
  ny = cube->size[2];
  nz = cube->dim >= 3 ? cube->size[3] : 1;
}

// The slice size is taken from foreground.size(), so the caller must size it to nx·ny first. Slice
// z then starts at z·nx·ny in the data. Only values above 0.1 count as foreground: 0.1 gives 0,
// 0.11 gives 1.
void MultiCompartmentList::ReadForegroundSlice(std::int64_t z,
                                               std::vector<unsigned char>& foreground) const
{
  const std::int64_t sliceSize = static_cast<std::int64_t>(foreground.size());
  const float* values = cube->data + z * sliceSize;
  for (std::int64_t i = 0; i < sliceSize; ++i)
    foreground[i] = static_cast<double>(values[i]) > 0.1 ? 1 : 0;
}

// Kinds outside the neighbour range give null; otherwise the kind's offset is looked up in the
// dense table.
Compartment* MultiCompartmentList::DirectNeigbourAccess(Compartment** table, long x, long y,
                                                        long z, int kind)
{
  if (!ConnectionKinds::IsNeighbourKind(kind))
    return nullptr;
  const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
  return DirektAcessCompartment(table, x, y, z, o.dx, o.dy, o.dz);
}

Compartment* MultiCompartmentList::DirektAcessCompartment(Compartment** table, long x, long y,
                                                          long z, long dx, long dy, long dz)
{
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  // Example: with nx = 10 and ny = 5, voxel (3,2,1) is entry 3 + 10·(2 + 5·1) = 73. Targets
  // outside the cube give null.
  const std::int64_t X = x + dx, Y = y + dy, Z = z + dz;
  if (X < 0 || X >= nx || Y < 0 || Y >= ny || Z < 0 || Z >= nz)
    return nullptr;
  return table[X + nx * (Y + ny * Z)];
}

Compartment* MultiCompartmentList::DirectNeigbourAccessWithList(std::list<Compartment*>** rows,
                                                                long x, long y, long z, int kind)
{
  if (!ConnectionKinds::IsNeighbourKind(kind))
    return nullptr;
  const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
  return DirektAcessCompartmentWithList(rows, x, y, z, o.dx, o.dy, o.dz);
}

Compartment* MultiCompartmentList::DirektAcessCompartmentWithList(std::list<Compartment*>** rows,
                                                                  long x, long y, long z, long dx,
                                                                  long dy, long dz)
{
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  const std::int64_t X = x + dx, Y = y + dy, Z = z + dz;
  if (X < 0 || X >= nx || Y < 0 || Y >= ny || Z < 0 || Z >= nz)
    return nullptr;
  // A row holds the foreground voxels of one y and z in ascending x; scanning for start x finds
  // the neighbour, and null means background.
  for (Compartment* c : rows[Z][Y])
    if (c->start[1] == X)
      return c;
  return nullptr;
}

// Builds a new finest level with one 1×1×1 compartment per foreground voxel. A per-row list for
// each y and z finds neighbours without a full voxel table. Returns 0, or 1 after an allocation
// failure.
int MultiCompartmentList::createFinestCompartmentListFromScratchUsingLists()
{
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  std::list<Compartment*>** rows = nullptr;
  std::vector<unsigned char> foreground;
  try
  {
    // The () value-initializes the row pointers to null, so the catch below can delete[] every
    // entry even when only some rows were allocated.
    rows = new std::list<Compartment*>*[static_cast<std::size_t>(nz)]();
    for (std::int64_t z = 0; z < nz; ++z)
      rows[z] = new std::list<Compartment*>[static_cast<std::size_t>(ny)];
    foreground.resize(static_cast<std::size_t>(nx * ny));
  }
  catch (const std::exception&)
  {
    if (rows != nullptr)
    {
      for (std::int64_t z = 0; z < nz; ++z)
        delete[] rows[z];
      delete[] rows;
    }
    std::cerr << "multicompartmentlist: create from scratch : Can not malloc quit!" << std::endl;
    return 1;
  }
  auto releaseRows = [&]() {
    for (std::int64_t z = 0; z < nz; ++z)
      delete[] rows[z];
    delete[] rows;
  };

  // The level counters are raised before the list is made and restored if building fails.
  const int previousLevel = level;
  ++maxlevel;
  level = maxlevel;
  CompartmentList* list = nullptr;
  try
  {
    list = new CompartmentList(cube, maxlevel, callback);
    levels.push_back(list);
  }
  catch (const std::bad_alloc&)
  {
    std::cout << "Cant malloc!\n" << std::endl;
    std::exit(1);
  }
  std::cout << "Create compartments" << std::endl;

  std::int64_t count = 0;
  Vector<int> start(3);
  Vector<int> size(3);
  size[1] = size[2] = size[3] = 1;
  try
  {
    for (std::int64_t z = 0; z < nz; ++z)
    {
      ReadForegroundSlice(z, foreground);
      for (std::int64_t y = 0; y < ny; ++y)
        for (std::int64_t x = 0; x < nx; ++x)
        {
          if (!foreground[x + nx * y])
            continue;
          start[1] = static_cast<int>(x);
          start[2] = static_cast<int>(y);
          start[3] = static_cast<int>(z);
          Compartment* c = new Compartment(cube, level, start, size, nullptr, -1);
          // Until addElementFront succeeds the list does not hold c, so c is deleted here before
          // rethrowing; once added, it is not deleted on this path.
          try
          {
            list->addElementFront(c);
          }
          catch (...)
          {
            delete c;
            throw;
          }
          rows[z][y].push_back(c);
          ++count;
        }
    }
  }
  catch (const std::bad_alloc&)
  {
    std::cerr << "multicompartmentlist: create from scratch : Can not malloc quit!" << std::endl;
    releaseRows();
    // Rolls back fully: the half-built list leaves the chain and is deleted, and both level
    // counters return to their earlier values.
    levels.pop_back();
    delete list;
    --maxlevel;
    level = previousLevel;
    return 1;
  }
  std::cout << "Created: " << count << " compartments" << std::endl;
  std::cout << "Set Up Neigbourhood" << std::endl;
  // Neighbours are linked only after the whole scan, because a neighbour later in scan order is
  // not in its row list until then.
  for (Compartment* c : list->compartments)
  {
    const long x = c->start[1], y = c->start[2], z = c->start[3];
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      Compartment* n = DirectNeigbourAccessWithList(rows, x, y, z, kind);
      if (n != nullptr)
        c->SetNeigbour(n, kind);
    }
  }
  list->neigbourhoodType = 26;
  std::cout << "Finished Set neigbours" << std::endl;
  // Only the lookup rows are freed; the compartments stay in the new list.
  releaseRows();
  return 0;
}
