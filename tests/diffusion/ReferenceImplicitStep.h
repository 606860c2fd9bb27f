#ifndef TESTS_DIFFUSION_REFERENCEIMPLICITSTEP_H
#define TESTS_DIFFUSION_REFERENCEIMPLICITSTEP_H

// One implicit Euler step of the diffusion, solved exactly in double for a
// small cube: the operator A of the image (the finite volumes, tested on
// their own) becomes the dense matrix M = I - tau A, and M u = u_old is
// solved by Gaussian elimination with partial pivoting. Only small cubes:
// M has (nx ny nz)^2 entries.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "diffusion/FV_3d27.h"
#include "diffusion/FilterOptions.h"
#include "foundation/cube/DataCube.h"
#include "foundation/linearalgebra/SparseMatrix.h"

namespace reference
{
class ImplicitStep
{
public:
  int n = 0;                 // unknowns, one per voxel in the cube's order
  std::vector<double> M;     // row-major n x n
  std::vector<double> uOld;  // the image: right-hand side

  // Assembles M for the cube's image with the settings' operator and time
  // step; false when the finite volumes refuse the cube.
  bool Assemble(DataCube& cube, const FilterOptions& o)
  {
    Array<int> dims(3);
    for (int k = 1; k <= 3; ++k)
      dims[k] = cube.size[k];
    SparseMatrix<float> A(dims);
    FV_3d27 fv(&A, o.ipFlag);
    fv.SetLambda(o.lambda);
    fv.SetAniCoefficients(o.aniCoefficients[0], o.aniCoefficients[1], o.aniCoefficients[2]);
    fv.SetFixedCoefficients(o.fixedCoefficients);
    fv.SetDependenceType(o.dependenceType);
    fv.SetIntegrationSizeX(o.integrationSizeX);
    fv.SetIntegrationSizeY(o.integrationSizeY);
    fv.SetIntegrationSizeZ(o.integrationSizeZ);
    fv.SetGeometryType(o.geometryType);
    if (fv.discretize(cube) != 0)
      return false;
    n = A.rows.total;
    M.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 1; i <= n; ++i)
    {
      const Line<float>& row = A.rows.data[i];
      for (int k = 1; k <= row.length; ++k)
        At(i - 1, row.columns[k] - 1) -= double(o.timeStep) * double(row.values[k]);
      At(i - 1, i - 1) += 1.0;
    }
    uOld.assign(cube.data, cube.data + n);
    return true;
  }

  // || b - M u ||_2 in double.
  double Residual(const std::vector<double>& b, const std::vector<double>& u) const
  {
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
      double r = b[i];
      for (int j = 0; j < n; ++j)
        r -= M[std::size_t(i) * n + j] * u[j];
      sum += r * r;
    }
    return std::sqrt(sum);
  }

  // The solution of M u = b.
  std::vector<double> Solve(std::vector<double> b) const
  {
    std::vector<double> a = M;
    auto at = [&](int i, int j) -> double& { return a[std::size_t(i) * n + j]; };
    for (int c = 0; c < n; ++c)
    {
      int pivot = c;
      for (int i = c + 1; i < n; ++i)
        if (std::fabs(at(i, c)) > std::fabs(at(pivot, c)))
          pivot = i;
      if (pivot != c)
      {
        for (int j = c; j < n; ++j)
          std::swap(at(c, j), at(pivot, j));
        std::swap(b[c], b[pivot]);
      }
      for (int i = c + 1; i < n; ++i)
      {
        const double f = at(i, c) / at(c, c);
        if (f == 0.0)
          continue;
        for (int j = c; j < n; ++j)
          at(i, j) -= f * at(c, j);
        b[i] -= f * b[c];
      }
    }
    std::vector<double> u(n);
    for (int i = n - 1; i >= 0; --i)
    {
      double s = b[i];
      for (int j = i + 1; j < n; ++j)
        s -= at(i, j) * u[j];
      u[i] = s / at(i, i);
    }
    return u;
  }

private:
  double& At(int i, int j) { return M[std::size_t(i) * n + j]; }
};
} // namespace reference

#endif
