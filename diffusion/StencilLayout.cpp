/*
 * Builds, once per process through a function-local static, the entry order of every boundary
 * class's rows. It replays the assembly's insert order with zero values on a 3 x 3 x 3 grid, then
 * reads each of the 27 nodes' rows back into count, offsetAt and slot. GridSides caches each
 * coordinate's side, so a node's class is three table lookups.
 */
#include "diffusion/StencilLayout.h"

#include "diffusion/IntegrationPoints.h"
#include "foundation/linearalgebra/SparseMatrix.h"

const StencilLayout& StencilLayout::Instance()
{
  static const StencilLayout layout;
  return layout;
}

StencilLayout::StencilLayout()
{
  const int n = 3;
  Array<int> dims(3);
  dims[1] = dims[2] = dims[3] = n;
  SparseMatrix<float> matrix(dims);
  float point[8][2][3], normal[8][2][3];
  int neighbour[8][2];
  fill_integration_points(0, point, normal, neighbour);
  for (int k = 0; k + 1 < n; ++k)
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i)
      {
        int node[8];
        // Node numbers are 1-based; e.g. element i = j = k = 0, corner a = 5 has offsets (1, 0,
        // 1), giving node 1 + 1 + 0 + 9 = 11.
        for (int a = 0; a < 8; ++a)
          node[a] = 1 + (i + CornerOffset(a, 0)) +
                    n * (j + CornerOffset(a, 1)) +
                    n * n * (k + CornerOffset(a, 2));
        for (int p = 0; p < 8; ++p)
          for (int q = 0; q < 2; ++q)
          {
            const int nb = neighbour[p][q];
            if (nb < 0)
              continue;
            for (int a = 0; a < 8; ++a)
            {
              // Zero is added so only the entry's place in the row counts, in the assembly's
              // order: owner row, then neighbour row.
              matrix.Add(node[p], node[a], 0.0f);
              matrix.Add(node[nb], node[a], 0.0f);
            }
          }
      }
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
      {
        const int cls = Class(Side(x, n), Side(y, n), Side(z, n));
        const int row = 1 + x + n * y + n * n * z;
        const Line<float>& line = matrix.rows.data[row];
        for (int o = 0; o < 27; ++o)
          slot[cls][o] = -1;
        count[cls] = line.length;
        for (int s = 0; s < line.length; ++s)
        {
          // Columns are 1-based; subtracting 1 gives x + n y + n^2 z, so each offset falls in
          // -1..1.
          const int col = line.columns[s + 1] - 1;
          const int dx = col % n - x;
          const int dy = (col / n) % n - y;
          const int dz = col / (n * n) - z;
          offsetAt[cls][s] = OffsetIndex(dx, dy, dz);
          slot[cls][OffsetIndex(dx, dy, dz)] = s;
        }
      }
}

GridSides::GridSides(int nx, int ny, int nz)
{
  const int n[3] = {nx, ny, nz};
  for (int axis = 0; axis < 3; ++axis)
  {
    side[axis].resize(static_cast<std::size_t>(n[axis]));
    for (int c = 0; c < n[axis]; ++c)
      side[axis][c] = static_cast<unsigned char>(StencilLayout::Side(c, n[axis]));
  }
}
