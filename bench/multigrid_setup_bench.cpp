// The multigrid set-up against hypre's BoomerAMG set-up on the same matrices:
// a 3-D 7-point Poisson matrix on 64^3 points and the filter's 27-point
// system (one implicit step, I + 4 K) on 112^3 points. Ours runs with
// Ruge-Stueben coarsening (matrix-dependent interpolation, Galerkin operator,
// threshold 0.5) and with geometric coarsening (d-linear interpolation, which
// the 7-point matrix needs: its points with even coordinates have no coarse
// neighbour); BoomerAMG with its defaults on one thread. Each set-up runs `repeats` times (first
// argument, default 3); the figures are the least CPU time, the peak resident
// size of the process during the set-up (the matrix and its copies included)
// and its rise over the size at the start, and the operator complexity
// (entries of all levels over those of the finest).
//
// Further arguments name the runs to make (poisson-rs, poisson-geometric,
// poisson-boomeramg, filter-rs, filter-geometric, filter-boomeramg); none
// means all. The ratio lines need both our run and BoomerAMG's of a matrix.
// Our Ruge-Stueben set-up of the filter's system at full size takes hours:
// unless filter-rs is named, its time is extrapolated from cubes of 20^3 and
// 24^3 points. filter-rs-growth (named only) runs the Ruge-Stueben set-up
// and BoomerAMG's on the filter's system on cubes of 12^3 to 32^3 points.

#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_parcsr_ls.h>
#include <malloc.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "FilterSystem.h"
#include "HypreMatrix.h"
#include "ProcessStatus.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "multigrid/Multigrid.h"

namespace {

double CpuSeconds()
{
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Starts a new peak of the resident size (Linux: "5" to clear_refs), after
// handing the heap's free memory back, so the peak is this set-up's.
void ResetPeak()
{
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

SparseMatrix<float> Poisson(int side)
{
  Array<int> dims(3);
  dims[1] = dims[2] = dims[3] = side;
  SparseMatrix<float> A(dims);
  const int offsets[3] = {1, side, side * side};
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int i = 1 + x + side * (y + side * z);
        const int c[3] = {x, y, z};
        A.Insert(i, i, 6.0f);
        for (int k = 0; k < 3; ++k) {
          if (c[k] > 0)
            A.Insert(i, i - offsets[k], -1.0f);
          if (c[k] < side - 1)
            A.Insert(i, i + offsets[k], -1.0f);
        }
      }
  return A;
}

SparseMatrix<float> FilterSystem(int side)
{
  Array<int> dims(3);
  dims[1] = dims[2] = dims[3] = side;
  SparseMatrix<float> A(dims);
  std::vector<StencilEntry> row;
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        FilterOperatorRow(side, 4.0, x, y, z, row);
        for (const StencilEntry& e : row)
          A.Insert(row[0].column, e.column, e.value);
      }
  return A;
}

long Entries(const SparseMatrix<float>& A)
{
  long n = 0;
  for (int i = 1; i <= A.rows.total; ++i)
    n += A.rows.data[i].length;
  return n;
}

// Geometric levels: every axis is coarsened until it has 3 points.
int GeometricLevels(int side)
{
  int levels = 1;
  while (side > 3) {
    side = side / 2 + 1;
    ++levels;
  }
  return levels;
}

struct Figures
{
  double seconds = -1.0;  // least CPU time of the repeats; < 0: not run
  long peakKilobytes = 0;   // peak resident size of the process during the set-up
  long growthKilobytes = 0; // the same above the resident size at the start
  double complexity = 0.0;
  std::string levels;
};

Figures Ours(const SparseMatrix<float>& A, LabellingTypes labelling,
             InterpolationTypes interpolation, int levels, int repeats)
{
  Figures f;
  for (int r = 0; r < repeats; ++r) {
    SparseMatrix<float> copy(A);
    ResetPeak();
    const long before = StatusKilobytes("VmRSS:");
    const double start = CpuSeconds();
    Multigrid<float> mg;
    mg.tolerance = 1e-6;
    mg.Initialise(labelling, interpolation, static_cast<RestrictionTypes>(interpolation), 0.5,
                  SmoothingGaussSeidel, 2, 2, V_CYCLE, SolverBiCGstab, NODES, levels);
    mg.maxSteps = 50;
    mg.createProlongation = true;
    mg.createRestriction = true;
    mg.BuildMatrixHierarchy(std::move(copy));
    const double seconds = CpuSeconds() - start;
    const long peak = StatusKilobytes("VmHWM:");
    if (f.seconds < 0.0 || seconds < f.seconds)
      f.seconds = seconds;
    f.peakKilobytes = std::max(f.peakKilobytes, peak);
    f.growthKilobytes = std::max(f.growthKilobytes, peak - before);
    long all = 0;
    std::ostringstream counts;
    for (int k = levels; k >= 1; --k) {
      all += Entries(mg.matrices[k]);
      counts << (k == levels ? "" : " ") << mg.matrices[k].rows.total;
    }
    f.complexity = static_cast<double>(all) / static_cast<double>(Entries(mg.matrices[levels]));
    f.levels = counts.str();
  }
  return f;
}

Figures BoomerAMG(const SparseMatrix<float>& A, int repeats)
{
  const int n = A.rows.total;
  HYPRE_IJMatrix ij = HypreMatrixOf(A);
  HYPRE_ParCSRMatrix parA;
  HYPRE_IJMatrixGetObject(ij, reinterpret_cast<void**>(&parA));
  HYPRE_IJVector ib, ix;
  HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, n - 1, &ib);
  HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, n - 1, &ix);
  HYPRE_IJVectorSetObjectType(ib, HYPRE_PARCSR);
  HYPRE_IJVectorSetObjectType(ix, HYPRE_PARCSR);
  HYPRE_IJVectorInitialize(ib);
  HYPRE_IJVectorInitialize(ix);
  HYPRE_IJVectorAssemble(ib);
  HYPRE_IJVectorAssemble(ix);
  HYPRE_ParVector pb, px;
  HYPRE_IJVectorGetObject(ib, reinterpret_cast<void**>(&pb));
  HYPRE_IJVectorGetObject(ix, reinterpret_cast<void**>(&px));

  Figures f;
  for (int r = 0; r < repeats; ++r) {
    ResetPeak();
    const long before = StatusKilobytes("VmRSS:");
    const double start = CpuSeconds();
    HYPRE_Solver solver;
    HYPRE_BoomerAMGCreate(&solver);
    HYPRE_BoomerAMGSetPrintLevel(solver, 0);
    HYPRE_BoomerAMGSetup(solver, parA, pb, px);
    const double seconds = CpuSeconds() - start;
    const long peak = StatusKilobytes("VmHWM:");
    if (f.seconds < 0.0 || seconds < f.seconds)
      f.seconds = seconds;
    f.peakKilobytes = std::max(f.peakKilobytes, peak);
    f.growthKilobytes = std::max(f.growthKilobytes, peak - before);
    hypre_ParAMGData* data = static_cast<hypre_ParAMGData*>(static_cast<void*>(solver));
    const int levels = hypre_ParAMGDataNumLevels(data);
    hypre_ParCSRMatrix** matrices = hypre_ParAMGDataAArray(data);
    double all = 0.0, finest = 0.0;
    std::ostringstream counts;
    for (int l = 0; l < levels; ++l) {
      hypre_ParCSRMatrix* M = matrices[l];
      const double nnz = hypre_CSRMatrixNumNonzeros(hypre_ParCSRMatrixDiag(M)) +
                         hypre_CSRMatrixNumNonzeros(hypre_ParCSRMatrixOffd(M));
      all += nnz;
      if (l == 0)
        finest = nnz;
      counts << (l == 0 ? "" : " ") << hypre_ParCSRMatrixGlobalNumRows(M);
    }
    f.complexity = all / finest;
    f.levels = counts.str();
    HYPRE_BoomerAMGDestroy(solver);
  }
  HYPRE_IJVectorDestroy(ib);
  HYPRE_IJVectorDestroy(ix);
  HYPRE_IJMatrixDestroy(ij);
  return f;
}

void Print(const char* what, const Figures& f)
{
  if (f.seconds < 0.0)
    return;
  std::printf("%-22s %8.3f s CPU, peak %6.1f MB (%6.1f MB over the start), operator complexity "
              "%.3f, levels: %s\n",
              what, f.seconds, f.peakKilobytes / 1024.0, f.growthKilobytes / 1024.0, f.complexity,
              f.levels.c_str());
  std::fflush(stdout);
}

bool Named(const std::vector<std::string>& runs, const char* name)
{
  return std::find(runs.begin(), runs.end(), name) != runs.end();
}

bool Wanted(const std::vector<std::string>& runs, const char* name)
{
  return runs.empty() || Named(runs, name);
}

double Ratio(const Figures& ours, const Figures& theirs)
{
  return ours.seconds < 0.0 || theirs.seconds < 0.0 ? -1.0 : ours.seconds / theirs.seconds;
}

}  // namespace

int main(int argc, char** argv)
{
  // hypre's OpenMP runtime reads its thread count when it loads.
  const char* threads = std::getenv("OMP_NUM_THREADS");
  if (threads == nullptr || std::strcmp(threads, "1") != 0) {
    setenv("OMP_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
  }
  MPI_Init(&argc, &argv);
  HYPRE_Init();
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<std::string> runs(argv + std::min(argc, 2), argv + argc);

  // Ruge-Stueben levels: as many as halving every axis gives, twice over.
  const int poissonSide = 64, filterSide = 112;
  Figures poissonRs, poissonGeometric, poissonBoomer, filterRs, filterGeometric, filterBoomer;
  if (Wanted(runs, "poisson-rs") || Wanted(runs, "poisson-geometric") ||
      Wanted(runs, "poisson-boomeramg")) {
    const SparseMatrix<float> A = Poisson(poissonSide);
    std::printf("3-D 7-point Poisson %d^3: %d rows, %ld entries\n", poissonSide, A.rows.total,
                Entries(A));
    if (Wanted(runs, "poisson-rs"))
      Print("  ours, Ruge-Stueben", poissonRs = Ours(A, RUGE_STUEBEN, MATRIX_DEPENDENT, 2 * GeometricLevels(poissonSide), repeats));
    if (Wanted(runs, "poisson-geometric"))
      Print("  ours, geometric", poissonGeometric = Ours(A, GEOMETRIC, D_LINEAR, GeometricLevels(poissonSide), repeats));
    if (Wanted(runs, "poisson-boomeramg"))
      Print("  BoomerAMG", poissonBoomer = BoomerAMG(A, repeats));
  }
  if (Wanted(runs, "filter-rs") || Wanted(runs, "filter-geometric") ||
      Wanted(runs, "filter-boomeramg")) {
    const SparseMatrix<float> A = FilterSystem(filterSide);
    std::printf("filter's 27-point system %d^3: %d rows, %ld entries\n", filterSide, A.rows.total,
                Entries(A));
    if (Named(runs, "filter-rs"))
      Print("  ours, Ruge-Stueben", filterRs = Ours(A, RUGE_STUEBEN, MATRIX_DEPENDENT, 2 * GeometricLevels(filterSide), repeats));
    if (Wanted(runs, "filter-geometric"))
      Print("  ours, geometric", filterGeometric = Ours(A, GEOMETRIC, D_LINEAR, GeometricLevels(filterSide), repeats));
    if (Wanted(runs, "filter-boomeramg"))
      Print("  BoomerAMG", filterBoomer = BoomerAMG(A, repeats));
  }
  // The Ruge-Stueben set-up of the filter's system grows far faster than its
  // size (the interpolation takes every coarse neighbour, so coarse rows fill
  // in); unless named, it is timed on two small cubes and its time at full
  // size is extrapolated from them.
  if (!Named(runs, "filter-rs") && Wanted(runs, "filter-rs")) {
    const int small[2] = {20, 24};
    double seconds[2];
    for (int s = 0; s < 2; ++s) {
      const SparseMatrix<float> A = FilterSystem(small[s]);
      std::printf("filter's 27-point system %d^3: %d rows, %ld entries\n", small[s], A.rows.total,
                  Entries(A));
      const Figures f = Ours(A, RUGE_STUEBEN, MATRIX_DEPENDENT, 2 * GeometricLevels(small[s]), 1);
      Print("  ours, Ruge-Stueben", f);
      seconds[s] = f.seconds;
    }
    const double rows[2] = {std::pow(small[0], 3.0), std::pow(small[1], 3.0)};
    const double exponent = std::log(seconds[1] / seconds[0]) / std::log(rows[1] / rows[0]);
    filterRs.seconds = seconds[1] * std::pow(std::pow(filterSide, 3.0) / rows[1], exponent);
    std::printf("filter's 27-point system %d^3, ours, Ruge-Stueben: not run; time ~ rows^%.2f "
                "from %d^3 to %d^3 gives %.0f s\n",
                filterSide, exponent, small[0], small[1], filterRs.seconds);
  }
  // The growth of the Ruge-Stueben set-up on the filter's system, on cubes
  // small enough to finish (named only).
  if (Named(runs, "filter-rs-growth"))
    for (int side : {12, 16, 20, 24, 28, 32}) {
      const SparseMatrix<float> A = FilterSystem(side);
      std::printf("filter's 27-point system %d^3: %d rows, %ld entries\n", side, A.rows.total,
                  Entries(A));
      Print("  ours, Ruge-Stueben", Ours(A, RUGE_STUEBEN, MATRIX_DEPENDENT, 2 * GeometricLevels(side), repeats));
      Print("  BoomerAMG", BoomerAMG(A, repeats));
    }
  const double rs = std::max(Ratio(poissonRs, poissonBoomer), Ratio(filterRs, filterBoomer));
  const double geometric =
    std::max(Ratio(poissonGeometric, poissonBoomer), Ratio(filterGeometric, filterBoomer));
  std::printf("Ruge-Stueben set-up ratio to BoomerAMG: %.3f\n", rs);
  std::printf("geometric set-up ratio to BoomerAMG: %.3f\n", geometric);
  HYPRE_Finalize();
  MPI_Finalize();
  return 0;
}
