#include "diffusion/NLD.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

#include "diffusion/FV_3d27.h"
#include "diffusion/OperatorReuseScope.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "multigrid/Multigrid.h"

NLD::NLD(DataCube* cube)
    : cube(cube), timeStep(2.0f), numberOfTimeSteps(2), precision(1e-5f), multigridLevels(1),
      lambda(1.0f), aniCoefficients{1.0f, 0.0f, 0.0f}, fixedCoefficients(1),
      dependenceType(PERONA_MALIK), integrationSizeX(10), integrationSizeY(10),
      integrationSizeZ(10), geometryType(CUBE), ipFlag(0), strongThreshold(0.5)
{
}

void NLD::SetFilterOptions(FilterOptions options)
{
  timeStep = options.timeStep;
  numberOfTimeSteps = options.numberOfTimeSteps;
  precision = options.precision;
  multigridLevels = options.multigridLevels;
  fixedCoefficients = options.fixedCoefficients;
  for (int k = 0; k < 3; ++k)
    aniCoefficients[k] = options.aniCoefficients[k];
  dependenceType = options.dependenceType;
  lambda = options.lambda;
  geometryType = options.geometryType;
  integrationSizeX = options.integrationSizeX;
  integrationSizeY = options.integrationSizeY;
  integrationSizeZ = options.integrationSizeZ;
  ipFlag = options.ipFlag;
}

void NLD::SetAniCoefficients(float a, float b, float c)
{
  aniCoefficients[0] = a;
  aniCoefficients[1] = b;
  aniCoefficients[2] = c;
}

void NLD::SetIntegrationSize(int s)
{
  integrationSizeX = integrationSizeY = integrationSizeZ = s;
}

int NLD::pow_of_two(int a)
{
  for (;;)
  {
    if (a % 2 == 1)
      return 0;
    if (a == 0 || a == 2)
      return 1;
    a /= 2;
  }
}

namespace
{
// A kept operator serves a step while its rows are known to lie in its slab
// as an element sweep laid them out (the sweep lays out every row again).
bool ReusableFor(const SparseMatrix<float>& A, const Array<int>& sizes)
{
  if (A.NotedRowShapes() == nullptr || A.rows.dims.length != sizes.length)
    return false;
  for (int k = 1; k <= sizes.length; ++k)
    if (A.rows.dims[k] != sizes[k])
      return false;
  return true;
}
} // namespace

int NLD::execute()
{
  // The steps on one grid share one operator's storage; it is freed here
  // unless the caller keeps a scope of its own open.
  const OperatorReuseScope reuse;
  for (int step = 1; step <= numberOfTimeSteps; ++step)
  {
    const int result = TimeStep(step);
    if (result != 0)
      return result;
  }
  return 0;
}

int NLD::TimeStep(int step)
{
  Array<int> sizes(3);
  for (int k = 1; k <= 3; ++k)
    sizes[k] = cube->size[k];
  std::cout << "Time step " << step << " :" << std::endl;

  auto A = std::make_unique<SparseMatrix<float>>();
  SparseMatrix<float>& spare = OperatorReuseScope::Spare();
  if (ReusableFor(spare, sizes))
    A->Swap(spare);
  else
    A->Reset(sizes);
  FV_3d27 fv(A.get(), ipFlag);
  fv.SetLambda(lambda);
  fv.SetAniCoefficients(aniCoefficients[0], aniCoefficients[1], aniCoefficients[2]);
  fv.SetFixedCoefficients(fixedCoefficients);
  fv.SetDependenceType(dependenceType);
  fv.SetIntegrationSizeX(integrationSizeX);
  fv.SetIntegrationSizeY(integrationSizeY);
  fv.SetIntegrationSizeZ(integrationSizeZ);
  fv.SetGeometryType(geometryType);

  // The old image is both the right-hand side and the initial guess.
  MultiVector<float> b;
  cube->CopyIntoMultiVector(b);
  MultiVector<float> x;
  cube->CopyIntoMultiVector(x);

  Multigrid<float> solver;
  solver.tolerance = static_cast<double>(precision);
  solver.Initialise(GEOMETRIC, MATRIX_DEPENDENT, static_cast<RestrictionTypes>(1),
                    strongThreshold, static_cast<SmoothingTypes>(0), 2, 2, V_CYCLE,
                    static_cast<SolverTypes>(1), NODES, multigridLevels);
  solver.maxSteps = 50;
  solver.createProlongation = true;
  solver.createRestriction = true;

  // I - tau A assembled in one sweep over the elements.
  const int result = fv.discretize(*cube, timeStep);
  if (result != 0)
    return result;
  if (multigridLevels > 1)
    for (int k = 1; k <= 3; ++k)
      if (pow_of_two(sizes[k] - 1) == 0)
        return 12001;

  // The solver takes over the operator's storage: no copy, and no second
  // matrix in any block's peak memory.
  solver.BuildMatrixHierarchy(std::move(*A));
  A.reset();
  std::cout << "...done" << std::endl;
  solver.Solve(b, x);
  std::cout << "......done" << std::endl;
  // A failed solve (a breakdown, values that left the finite numbers) ends
  // with an iterate that solves nothing, and a residual that is not finite
  // means a matrix or a solution that is not: such a step must not reach
  // the image. The solve's own last error is that of x where it says so.
  if (solver.LastSolveFailed() ||
      (!solver.SolutionErrorKnownFinite() &&
       !std::isfinite(solver.ErrorNorm(solver.matrices[solver.nrOfLevels], b, x))))
    return kSolveFailed;
  cube->CopyFromMultiVector(x);
  spare.Swap(solver.matrices[solver.nrOfLevels]);
  return 0;
}
