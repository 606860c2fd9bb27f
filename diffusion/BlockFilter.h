#ifndef DIFFUSION_BLOCKFILTER_H
#define DIFFUSION_BLOCKFILTER_H

#include <functional>

#include "diffusion/FilterOptions.h"
#include "foundation/cube/DataCube.h"
#include "reconstructionlib/compartment/Compartment.h"

// The pieces of the block filter, the `filter` operations of the
// compartment lists (defined in BlockFilter.cpp beside them).

// Voxels of unfiltered input around every block on each side.
const int kBlockBorder = 6;

// Diffuses block c: its box with a border of kBlockBorder voxels is copied
// from `input` (zeros outside the volume) into a sub-cube of its own, run
// through one NLD with a copy of the options, and the block's interior is
// written into `result` at the block's place. Reads nothing but `input` and
// writes nothing but c's box of `result`, so blocks may run in any order and
// at the same time. A block without voxels is skipped. A block whose solve
// gives no finite solution keeps its input values and says so on standard
// error. A failed sub-cube allocation or diffusion ends the process with
// status 1.
void FilterBlock(int number, Compartment& c, DataCube& input, DataCube& result,
                 const FilterOptions& options);

// Runs one block's work inside the parallel loop: an exception (a failed
// allocation) must not leave the loop's thread, so it ends the process with
// a message and status 1 instead.
void RunBlockGuarded(int number, const std::function<void()>& work);

#endif
