// Memory the block filter leaves behind: filters a 100^3 grey cube of blobs
// three times in a row, cut into blocks as the filter program cuts it, with
// one thread and then with four, and prints the resident size and the heap
// in use before the first and after every call, and after the allocator
// has given its free memory back. The filter's own progress lines are
// discarded.
#include <fcntl.h>
#include <malloc.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "bench/ProcessStatus.h"
#include "commandlinetools/BlockRefinement.h"
#include "diffusion/FilterOptions.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
const int kEdge = 100;

std::unique_ptr<DataCube> Blobs(unsigned seed)
{
  auto cube = std::make_unique<DataCube>(3);
  Vector<int> size(3);
  size[1] = size[2] = size[3] = kEdge;
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube->SetCubeSizeAndSpaceing(size, spacing);
  cube->MallocCube();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  float centre[8][3];
  for (auto& c : centre)
    for (float& v : c)
      v = u(rng) * kEdge;
  for (int z = 0; z < kEdge; ++z)
    for (int y = 0; y < kEdge; ++y)
      for (int x = 0; x < kEdge; ++x)
      {
        float v = 0.1f * u(rng);
        for (const auto& c : centre)
        {
          const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
          v += std::exp(-(dx * dx + dy * dy + dz * dz) / 50.0f);
        }
        (*cube)(x, y, z) = v;
      }
  return cube;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

void Report(std::FILE* out, const char* when)
{
  const struct mallinfo2 heap = mallinfo2();
  std::fprintf(out, "  %-22s resident %7.1f MiB, heap in use %7.1f MiB\n", when,
               StatusKilobytes("VmRSS:") / 1024.0, MiB(double(heap.uordblks + heap.hblkhd)));
}
} // namespace

int main()
{
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* out = fdopen(saved, "w");
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);

  for (int threads : {1, 4})
  {
    omp_set_num_threads(threads);
    std::fprintf(out, "%d^3 cube, %d thread%s:\n", kEdge, threads, threads == 1 ? "" : "s");
    Report(out, "before filtering");
    for (int call = 1; call <= 3; ++call)
    {
      auto cube = Blobs(call);
      {
        MultiCompartmentList blocks(cube.get());
        RefineIntoBlocks(blocks);
        FilterOptions options;
        blocks.filter(options);
      }
      cube.reset();
      char when[32];
      std::snprintf(when, sizeof when, "after filter call %d", call);
      Report(out, when);
    }
    // What stays resident beyond the heap in use is memory the allocator
    // keeps free in its arenas for the next call.
    malloc_trim(0);
    Report(out, "after malloc_trim");
  }
  std::fclose(out);
  return 0;
}
