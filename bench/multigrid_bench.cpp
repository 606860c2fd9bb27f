// One implicit diffusion step of the filter on a 112^3 block, solved by our
// multigrid (one level: one BiCGstab solve per cycle) and by hypre's
// unpreconditioned BiCGSTAB on the same matrix, right-hand side, start vector
// and stop test (residual norm at most 0.01 of the initial one).
//
// The operator is I + 4 K with K the isotropic 27-point diffusion stencil
// (faces 14/30, edges 3/30, corners 1/30, no flux across the block's
// boundary); the right-hand side is a neuron-like image: faint background,
// bright branching tubes, a little deterministic noise.

#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "FilterSystem.h"
#include "HypreMatrix.h"
#include "ProcessStatus.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "multigrid/Multigrid.h"

namespace {

const int kSide = 112;
const double kTimeStep = 4.0;

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double DistanceToSegment(double x, double y, double z, const double a[3], const double b[3])
{
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double p[3] = {x - a[0], y - a[1], z - a[2]};
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / dd;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const double q[3] = {p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]};
  return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
}

// Grey value of voxel (x, y, z), 0-based: a soma, a trunk and three branches.
float NeuronImage(int x, int y, int z)
{
  static const double segments[][2][3] = {
    {{56, 56, 56}, {56, 100, 60}}, {{56, 80, 58}, {20, 105, 40}},
    {{56, 56, 56}, {90, 15, 70}},  {{70, 38, 62}, {105, 50, 95}},
  };
  double v = 0.08;
  const double soma = std::sqrt((x - 56.0) * (x - 56.0) + (y - 56.0) * (y - 56.0) +
                                (z - 56.0) * (z - 56.0));
  if (soma < 9.0)
    v = 1.0;
  for (const auto& s : segments)
    if (DistanceToSegment(x, y, z, s[0], s[1]) < 2.5)
      v = 0.85;
  const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                     static_cast<unsigned>(z) * 83492791u;
  return static_cast<float>(v + 0.02 * ((h % 1000) / 1000.0 - 0.5));
}

double Norm(const std::vector<double>& v)
{
  double s = 0.0;
  for (double e : v)
    s += e * e;
  return std::sqrt(s);
}

}  // namespace

int main(int argc, char** argv)
{
  MPI_Init(&argc, &argv);
  HYPRE_Init();
  const int n = kSide * kSide * kSide;
  std::vector<StencilEntry> row;
  double assembly, hierarchy, ours, hypreSetup, hypre;
  int result;
  HYPRE_Int iterations = 0;

  // Everything that holds pool lists ends inside this block, so the pool's
  // release lines come before the figures.
  {

    // Ours: assembly into the row store, the one-level hierarchy, one Solve.
    auto start = std::chrono::steady_clock::now();
    Array<int> dims(3);
    dims[1] = dims[2] = dims[3] = kSide;
    SparseMatrix<float> A(dims);
    MultiVector<float> b, x;
    b.Reset(dims);
    for (int z = 0; z < kSide; ++z)
      for (int y = 0; y < kSide; ++y)
        for (int xx = 0; xx < kSide; ++xx) {
          FilterOperatorRow(kSide, kTimeStep, xx, y, z, row);
          const int i = row[0].column;
          for (const StencilEntry& e : row)
            A.Insert(i, e.column, e.value);
          b.data[i] = NeuronImage(xx, y, z);
        }
    x = b;
    assembly = Seconds(start);

    start = std::chrono::steady_clock::now();
    Multigrid<float> mg;
    mg.tolerance = 0.01;
    mg.Initialise(GEOMETRIC, MATRIX_DEPENDENT, static_cast<RestrictionTypes>(MATRIX_DEPENDENT), 0.5,
                  SmoothingGaussSeidel, 2, 2, V_CYCLE, SolverBiCGstab, NODES, 1);
    mg.maxSteps = 50;
    mg.createProlongation = true;
    mg.createRestriction = true;
    mg.BuildMatrixHierarchy(A);
    hierarchy = Seconds(start);

    start = std::chrono::steady_clock::now();
    result = mg.Solve(b, x);
    ours = Seconds(start);

    // hypre: the same matrix in double, start vector b, stop at 0.01 |r0|.
    start = std::chrono::steady_clock::now();
    HYPRE_IJMatrix ij = HypreMatrixOf(A);
  HYPRE_ParCSRMatrix parA;
  HYPRE_IJMatrixGetObject(ij, reinterpret_cast<void**>(&parA));

  std::vector<HYPRE_BigInt> indices(n);
  std::vector<double> bd(n), r0(n);
  for (int i = 0; i < n; ++i) {
    indices[i] = i;
    bd[i] = b.data[i + 1];
  }
  for (int i = 1; i <= n; ++i) {
    const Line<float>& line = A.rows.data[i];
    double s = 0.0;
    for (int k = 1; k <= line.length; ++k)
      s += static_cast<double>(line.values[k]) * bd[line.columns[k] - 1];
    r0[i - 1] = bd[i - 1] - s;
  }
  HYPRE_IJVector ib, ix;
  HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, n - 1, &ib);
  HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, n - 1, &ix);
  HYPRE_IJVectorSetObjectType(ib, HYPRE_PARCSR);
  HYPRE_IJVectorSetObjectType(ix, HYPRE_PARCSR);
  HYPRE_IJVectorInitialize(ib);
  HYPRE_IJVectorInitialize(ix);
  HYPRE_IJVectorSetValues(ib, n, indices.data(), bd.data());
  HYPRE_IJVectorSetValues(ix, n, indices.data(), bd.data());
  HYPRE_IJVectorAssemble(ib);
  HYPRE_IJVectorAssemble(ix);
  HYPRE_ParVector pb, px;
  HYPRE_IJVectorGetObject(ib, reinterpret_cast<void**>(&pb));
  HYPRE_IJVectorGetObject(ix, reinterpret_cast<void**>(&px));

  HYPRE_Solver solver;
  HYPRE_ParCSRBiCGSTABCreate(MPI_COMM_WORLD, &solver);
  HYPRE_ParCSRBiCGSTABSetTol(solver, 0.0);
  HYPRE_ParCSRBiCGSTABSetAbsoluteTol(solver, 0.01 * Norm(r0));
  HYPRE_ParCSRBiCGSTABSetMaxIter(solver, 10000);
  HYPRE_ParCSRBiCGSTABSetLogging(solver, 1);
  HYPRE_ParCSRBiCGSTABSetup(solver, parA, pb, px);
  hypreSetup = Seconds(start);
  start = std::chrono::steady_clock::now();
  HYPRE_ParCSRBiCGSTABSolve(solver, parA, pb, px);
  hypre = Seconds(start);
  HYPRE_ParCSRBiCGSTABGetNumIterations(solver, &iterations);
  HYPRE_ParCSRBiCGSTABDestroy(solver);
  HYPRE_IJVectorDestroy(ib);
  HYPRE_IJVectorDestroy(ix);
  HYPRE_IJMatrixDestroy(ij);
  }

  std::printf("grid %d^3, %d rows\n", kSide, n);
  std::printf("ours:  assembly %.3f s, hierarchy %.3f s, solve %.3f s (result %d)\n", assembly,
              hierarchy, ours, result);
  std::printf("hypre: setup %.3f s, solve %.3f s, %d iterations\n", hypreSetup, hypre,
              static_cast<int>(iterations));
  std::printf("peak resident size: %ld kB\n", StatusKilobytes("VmHWM:"));
  std::printf("ratio to hypre: %.3f\n", ours / hypre);
  std::fflush(stdout);
  HYPRE_Finalize();
  MPI_Finalize();
  return 0;
}
