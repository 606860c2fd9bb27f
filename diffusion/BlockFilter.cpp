#include "diffusion/BlockFilter.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundation/errors/FatalExit.h"
#include "diffusion/NLD.h"
#include "diffusion/OperatorReuseScope.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
// The threads' work memory, all freed when the blocks are done, goes back to
// the system: the allocator's per-thread pools would otherwise keep it after
// the filter returns (hundreds of megabytes with a few threads).
void ReturnFreedMemoryToTheSystem()
{
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

Vector<int> Triple(int x, int y, int z)
{
  Vector<int> v(3);
  v[1] = x;
  v[2] = y;
  v[3] = z;
  return v;
}

// Filters every block of the cube in parallel and writes the result into the
// cube's own values.
void FilterBlocksInPlace(DataCube& cube, const std::vector<Compartment*>& blocks,
                         const FilterOptions& settings)
{
  const std::size_t voxels = static_cast<std::size_t>(cube.NrOfElements());
  // The result starts as the input, so voxels outside every block keep
  // their values; blocks read only the unfiltered input.
  DataCube result(cube);
  if (result.data == nullptr)
    FatalExit(FatalStream::Error, "Block filter: cannot allocate the filtered cube\n");
  std::memcpy(result.data, cube.data, voxels * sizeof(float));

  const int n = static_cast<int>(blocks.size());
#pragma omp parallel
  {
    // A thread's blocks of one size share one operator's storage, freed
    // after its last block.
    const OperatorReuseScope reuse;
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i)
      RunBlockGuarded(i, [&, i]() { FilterBlock(i, *blocks[i], cube, result, settings); });
  }

  // Copied, not swapped: the cube keeps its buffer, so pointers to its
  // values taken before the call see the filtered values.
  std::memcpy(cube.data, result.data, voxels * sizeof(float));
}

} // namespace

void FilterBlock(int number, Compartment& c, DataCube& input, DataCube& result,
                 const FilterOptions& options)
{
  if (c.size[1] <= 0 || c.size[2] <= 0 || c.size[3] <= 0)
    return;
  const Vector<int> subSize =
      Triple(c.size[1] + 2 * kBlockBorder, c.size[2] + 2 * kBlockBorder,
             c.size[3] + 2 * kBlockBorder);
  DataCube sub(3);
  sub.SetCubeSizeAndSpaceing(subSize, result.spacing);
  if (sub.MallocCube() != 0)
    FatalExit(FatalStream::Error,
              ("Block filter: cannot allocate the sub-cube of block " + std::to_string(number) +
               "\n")
                  .c_str());
  sub.CopyDataCubeIntoDataCube(&input,
                               Triple(c.start[1] - kBlockBorder, c.start[2] - kBlockBorder,
                                      c.start[3] - kBlockBorder),
                               subSize, Triple(0, 0, 0));

  NLD nld(&sub);
  nld.SetFilterOptions(options);
  const int diffused = nld.execute();
  if (diffused == NLD::kSolveFailed)
  {
    std::cerr << ("Block " + std::to_string(number) +
                  ": the solve failed (a breakdown or no finite solution); the block keeps "
                  "its unfiltered values\n")
              << std::flush;
    return;
  }
  if (diffused != 0)
    FatalExit(FatalStream::Output, "Fatal Error in NLD");
  result.CopyDataCubeIntoDataCube(&sub, Triple(kBlockBorder, kBlockBorder, kBlockBorder), c.size,
                                  c.start);
}

void RunBlockGuarded(int number, const std::function<void()>& work)
{
  try
  {
    work();
  }
  catch (const std::bad_alloc&)
  {
    FatalExit(FatalStream::Error,
              ("No Memory left! Quit! (block " + std::to_string(number) + ")\n").c_str());
  }
  catch (const std::exception& e)
  {
    FatalExit(FatalStream::Error, ("Block " + std::to_string(number) + ": " + e.what() + "\n").c_str());
  }
}

int MultiCompartmentList::filter(FilterOptions& options)
{
  return levels.back()->filter(options);
}

int CompartmentList::filter(FilterOptions& options)
{
  const int voxels = cube->NrOfElements();
  if (cube->data == nullptr || voxels < 0)
  {
    std::cerr << "Block filter: the cube has no values to filter" << std::endl;
    return 1006;
  }
  // Indexed once, so that every block is found in constant time.
  const std::vector<Compartment*> blocks(compartments.begin(), compartments.end());
  FilterBlocksInPlace(*cube, blocks, options);
  ReturnFreedMemoryToTheSystem();
  return 0;
}
