// The shell model on a straight tube of 5 x 5 x 2000 voxels from a body at
// one end: wall time and the heap bytes per compartment that the shell
// distances, the shell lists and the labels add (glibc's count of bytes in
// use, before and after).
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <list>
#include <sstream>

#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
const int NX = 5, NY = 5, NZ = 2000;

std::size_t HeapInUse()
{
  return mallinfo2().uordblks;
}
} // namespace

int main()
{
  DataCube cube(3);
  Vector<int> size(3);
  size[1] = NX;
  size[2] = NY;
  size[3] = NZ;
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 0.36;
  cube.SetCubeSizeAndSpaceing(size, spacing);
  cube.MallocCube();
  cube.SetAll(1.0f);

  MultiCompartmentList m(&cube);
  std::ostringstream sink; // the library's progress lines
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  m.createFinestCompartmentListFromScratch();
  Vector<int> body(3);
  body[1] = NX / 2;
  body[2] = NY / 2;
  body[3] = 0;
  m.SetBodyDirectFromFinestList(body);

  const std::size_t before = HeapInUse();
  const auto start = std::chrono::steady_clock::now();
  const int result = m.CalcualteAndSetDistancesFromBodyCompartment_ShellModel();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t after = HeapInUse();
  std::list<Vector<double>> points;
  m.DetectCellbody(&points, 50.0);
  std::cout.rdbuf(out);

  const CompartmentList& finest = *m.levels.back();
  const long n = finest.nrOfCompartments;
  const Compartment* far = finest.shellLists[static_cast<std::size_t>(finest.nrOfShells) - 1].front();
  std::printf("tube %d x %d x %d: %ld compartments, %d shells, result %d\n", NX, NY, NZ, n,
              finest.nrOfShells, result);
  std::printf("label of the farthest shell: %zu numbers\n", far->GetShellIndex().size());
  std::printf("shell model:                  %.3f s\n", seconds);
  std::printf("heap bytes per compartment:   %.1f\n",
              n > 0 ? static_cast<double>(after - before) / n : 0.0);
  std::printf("cell-body points (50 %%):      %zu\n", points.size());
  std::fflush(stdout);
  std::_Exit(0);
}
