// Times the diffusion filter on a generated grey image of tubes and noise:
// one time step of a 112^3 block on one thread, split into moments, assembly
// and solve; then a whole 256 x 256 x 128 cube on all cores, cut into blocks
// as the filter program cuts it. Prints wall times and peak memory; the
// filter's own progress lines are discarded.
#include <omp.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/ProcessStatus.h"
#include "diffusion/FV_3d27.h"
#include "diffusion/FilterOptions.h"
#include "diffusion/Moments.h"
#include "multigrid/Multigrid.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Vector is indexed from 1, so the components go into 1..3.
Vector<int> Ints(int x, int y, int z)
{
  Vector<int> v(3);
  v[1] = x;
  v[2] = y;
  v[3] = z;
  return v;
}

// Bright tubes (Gaussian profile) along random straight lines, on noise.
std::unique_ptr<DataCube> Tubes(int nx, int ny, int nz, unsigned seed)
{
  auto cube = std::make_unique<DataCube>(3);
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube->SetCubeSizeAndSpaceing(Ints(nx, ny, nz), spacing);
  cube->MallocCube();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // Background noise stays in [0, 0.1) before any tube is drawn.
  for (long i = 0; i < static_cast<long>(nx) * ny * nz; ++i)
    cube->data[i] = 0.1f * u(rng);
  for (int t = 0; t < 40; ++t)
  {
    const float ax = u(rng) * nx, ay = u(rng) * ny, az = u(rng) * nz;
    const float bx = u(rng) * nx, by = u(rng) * ny, bz = u(rng) * nz;
    const float r = 1.5f + 2.5f * u(rng);
    // About two samples per voxel of tube length, so consecutive centres lie about half a voxel
    // apart and the tube has no gaps.
    const int steps = 2 * static_cast<int>(std::hypot(bx - ax, by - ay, bz - az)) + 1;
    for (int s = 0; s <= steps; ++s)
    {
      const float f = static_cast<float>(s) / steps;
      const int cx = static_cast<int>(ax + f * (bx - ax)), cy = static_cast<int>(ay + f * (by - ay)),
                cz = static_cast<int>(az + f * (bz - az));
      // The box reaches two radii out, where the Gaussian is exp(-2), about 0.14; r = 2 gives
      // reach 4.
      const int reach = static_cast<int>(2 * r);
      for (int z = cz - reach; z <= cz + reach; ++z)
        for (int y = cy - reach; y <= cy + reach; ++y)
          for (int x = cx - reach; x <= cx + reach; ++x)
          {
            if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz)
              continue;
            const float d2 = float((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz));
            float& v = (*cube)(x, y, z);
            // Taking the maximum keeps every voxel at most 1 where tubes overlap or samples
            // repeat.
            v = std::max(v, std::exp(-d2 / (2 * r * r)));
          }
    }
  }
  return cube;
}

// Standard output goes to /dev/null while the library runs; results go to
// the saved descriptor.
struct QuietStdout
{
  int saved;
  std::FILE* report;
  QuietStdout()
  {
    // Flushing first sends anything already buffered to the real output before descriptor 1 is
    // swapped.
    std::fflush(stdout);
    saved = dup(1);
    // report writes to its own duplicate of the saved descriptor, so fclose on it leaves saved
    // open for the restore.
    report = fdopen(dup(saved), "w");
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout()
  {
    // Output the library still buffered goes to /dev/null before descriptor 1 is restored.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(report);
  }
};

void OneBlockStep(std::FILE* out)
{
  const int n = 112;
  auto cube = Tubes(n, n, n, 1);
  const FilterOptions options;
  // One thread, so all three timings are single-core figures.
  omp_set_num_threads(1);

  auto t = Clock::now();
  // For n = 112 this is 111^3 = 1,367,631 cells, each with 3 values and 9 vector components, about
  // 16 MB and 49 MB of floats.
  const long cells = static_cast<long>(n - 1) * (n - 1) * (n - 1);
  std::vector<float> values(3 * cells), vectors(9 * cells);
  Volume window(CUBE, 3, options.integrationSizeX, options.integrationSizeY,
                options.integrationSizeZ);
  Moments moments(cube.get());
  moments.elemwise_fast2_all_inertian_values(values.data(), vectors.data(), window);
  const double momentsTime = Seconds(t);

  t = Clock::now();
  Array<int> dims(3);
  dims[1] = dims[2] = dims[3] = n;
  SparseMatrix<float> A(dims);
  FV_3d27 fv(&A, options.ipFlag);
  fv.kindOfMoments = 0;
  fv.AssembleFromEigenData(values.data(), vectors.data());
  fv.SetTimeDependent(options.timeStep);
  const double assemblyTime = Seconds(t);

  t = Clock::now();
  MultiVector<float> b, x;
  cube->CopyIntoMultiVector(b);
  // b and x both start as the image: it is the right-hand side and the initial guess.
  cube->CopyIntoMultiVector(x);
  Multigrid<float> solver;
  solver.tolerance = options.precision;
  solver.Initialise(GEOMETRIC, MATRIX_DEPENDENT, static_cast<RestrictionTypes>(1), 0.5,
                    static_cast<SmoothingTypes>(0), 2, 2, V_CYCLE, static_cast<SolverTypes>(1),
                    NODES, options.multigridLevels);
  solver.maxSteps = 50;
  solver.createProlongation = solver.createRestriction = true;
  // As the time step does: the solver takes the operator over.
  solver.BuildMatrixHierarchy(std::move(A));
  // The solve time includes building the matrix hierarchy, not just the iterations.
  solver.Solve(b, x);
  const double solveTime = Seconds(t);

  std::fprintf(out,
               "one time step of a %d^3 block, 1 thread: moments %.3f s, assembly %.3f s, "
               "solve %.3f s; peak resident %ld MiB\n",
               n, momentsTime, assemblyTime, solveTime, StatusKilobytes("VmHWM:") / 1024);
}

void WholeCube(std::FILE* out)
{
  auto cube = Tubes(256, 256, 128, 2);
  omp_set_num_threads(omp_get_num_procs());
  const auto t = Clock::now();
  MultiCompartmentList blocks(cube.get());
  // Up to 10 coarser levels are built, stopping early once createNextLevelSmart returns less than
  // 100; the last level's compartments are the blocks counted below.
  for (int k = 0; k < 10; ++k)
    if (blocks.createNextLevelSmart() < 100)
      break;
  FilterOptions options;
  blocks.filter(options);
  // The time covers the level building and the whole filter run.
  const double seconds = Seconds(t);
  // VmHWM is the process's peak so far, so when OneBlockStep ran first its peak is included too.
  std::fprintf(out,
               "whole 256 x 256 x 128 cube, %zu blocks, %d threads: %.2f s; peak resident %ld "
               "MiB\n",
               blocks.levels.back()->compartments.size(), omp_get_num_procs(), seconds,
               StatusKilobytes("VmHWM:") / 1024);
}
} // namespace

int main(int argc, char** argv)
{
  // An argument starting with 'c' runs only the whole cube, one starting with 'b' only the block
  // step; no argument or any other runs both.
  const bool block = argc < 2 || argv[1][0] != 'c';
  const bool whole = argc < 2 || argv[1][0] != 'b';
  // quiet lives for the whole of main, so both reports go to report while the library's stdout is
  // discarded.
  QuietStdout quiet;
  if (block)
    OneBlockStep(quiet.report);
  if (whole)
    WholeCube(quiet.report);
  return 0;
}
