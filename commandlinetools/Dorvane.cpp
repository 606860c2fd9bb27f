// Dorvane: smooths a grey TIFF stack by anisotropic diffusion, block by
// block in parallel, and writes the result as a TIFF stack.
//   Dorvane [Options] input.tif output.tif
#include <iostream>
#include <new>

#include "commandlinetools/AllocatorTuning.h"
#include "commandlinetools/BlockRefinement.h"
#include "commandlinetools/DorvaneStages.h"
#include "commandlinetools/FilterRequest.h"
#include "commandlinetools/FlushToZero.h"
#include "diffusion/FilterOptions.h"
#include "foundation/cube/DataCube.h"
#include "foundation/outputs/OutputTarget.h"
#include "foundation/outputs/StandardDescriptors.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

// Progress of the compartment lists' long operations.
int callBack(int percent)
{
  std::cout << percent << "% done" << std::endl;
  return 0;
}

namespace
{
// The settings and the block decomposition live until the process ends:
// tearing down thousands of compartments would only cost time at exit.
FilterOptions* settings = nullptr;
MultiCompartmentList* blocks = nullptr;

int FilterStack(int argc, char** argv)
{
  DataCube cube(3);
  settings = new FilterOptions;
  const FilterRequest request = ReadFilterRequest(argc, argv, *settings, std::cout);
  if (request.outcome != FilterRequest::Filter)
    return 0;
  EchoFileNames(request.inputName, request.outputName);
  // The output name is resolved once; the check and the write both take
  // this target.
  const OutputTarget output(request.outputName.c_str());
  if (CheckOutputCanBeWritten(output) != 0)
    return 1;

  if (ReadInputStack(cube, request.inputName) != 0)
    return 1;
  blocks = new MultiCompartmentList(&cube, callBack);
  RefineIntoBlocks(*blocks);
  // A block whose diffusion fails ends the process itself, with status 1.
  blocks->filter(*settings);
  std::cout << "Finsed Filtering, write output file" << std::endl;
  return WriteOutputStack(cube, output);
}
} // namespace

int main(int argc, char** argv)
{
  OpenStandardDescriptors();
  SwitchToFlushToZero();
  KeepFreedMemoryInTheHeap();
  ReportThreads();
  try {
    return FilterStack(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout << "No Memory left! Quit!" << std::endl;
    return 1;
  }
}
