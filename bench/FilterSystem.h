#ifndef BENCH_FILTERSYSTEM_H
#define BENCH_FILTERSYSTEM_H

#include <vector>

// The operator of one implicit diffusion step of the filter on a cube block:
// I + tau K with K the isotropic 27-point diffusion stencil (faces 14/30,
// edges 3/30, corners 1/30, no flux across the block's boundary).

struct StencilEntry
{
  int column;  // 1-based
  float value;
};

// Row of point (x, y, z), 0-based, of a side^3 block: the diagonal first,
// then the neighbours in the order of the 3 x 3 x 3 box, z slowest.
inline void FilterOperatorRow(int side, double tau, int x, int y, int z,
                              std::vector<StencilEntry>& row)
{
  row.clear();
  row.push_back({0, 0.0f});
  float diagonal = 1.0f;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int far = (dx != 0) + (dy != 0) + (dz != 0);
        const int nx = x + dx, ny = y + dy, nz = z + dz;
        if (far == 0 || nx < 0 || ny < 0 || nz < 0 || nx >= side || ny >= side || nz >= side)
          continue;
        const double weight = far == 1 ? 14.0 : (far == 2 ? 3.0 : 1.0);
        const float w = static_cast<float>(tau * weight / 30.0);
        row.push_back({1 + nx + side * (ny + side * nz), -w});
        diagonal += w;
      }
  row[0] = {1 + x + side * (y + side * z), diagonal};
}

#endif
