#ifndef TESTS_MULTIGRID_CONVECTIONDIFFUSION_H
#define TESTS_MULTIGRID_CONVECTIONDIFFUSION_H

#include "foundation/linearalgebra/SparseMatrix.h"

// Upwind convection-diffusion on an nx x ny grid with the full 3 x 3
// neighbourhood: -1 to every neighbour, plus -cx more to the neighbours on
// the lower side of axis 1 and -cy more to those on the lower side of axis 2
// (the flow comes from there), and on the diagonal the sum of all eight
// couplings, whether the neighbour lies inside or not. A nonsymmetric,
// diagonally dominant M-matrix; each of its points has a coarse neighbour
// under geometric coarsening.
inline SparseMatrix<float> ConvectionDiffusion(int nx, int ny, float cx, float cy)
{
  Array<int> sizes(2);
  sizes[1] = nx;
  sizes[2] = ny;
  SparseMatrix<float> A(sizes);
  const float diagonal = 8.0f + 3.0f * cx + 3.0f * cy;
  for (int y = 1; y <= ny; ++y)
    for (int x = 1; x <= nx; ++x) {
      const int i = x + nx * (y - 1);
      A.Insert(i, i, diagonal);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int X = x + dx, Y = y + dy;
          if ((dx == 0 && dy == 0) || X < 1 || X > nx || Y < 1 || Y > ny)
            continue;
          const float coupling = 1.0f + (dx == -1 ? cx : 0.0f) + (dy == -1 ? cy : 0.0f);
          A.Insert(i, X + nx * (Y - 1), -coupling);
        }
    }
  return A;
}

#endif
