#include "diffusion/Integration.h"

#include <algorithm>

Integration::Integration() : Integration(nullptr, nullptr) {}

Integration::Integration(DataCube* cube, Integrant* i)
    : weights(), integrant(i), datacube(cube), ballRadX(0), ballRadY(0), ballRadZ(0),
      ballRadSet(0), ballItDepth(3), ballRefinement(2)
{
}

int Integration::execute(float& sum, Volume& window)
{
  if (datacube->dim != window.dim)
    return 4004;
  sum = 0.0f;
  if (window.dim == 2)
    return execute2d(sum, window);
  if (window.dim == 3)
    return execute3d(sum, window);
  return 4003;
}

// Box lo..hi (clipped to the cube, z = 0..0 in two dimensions) summed z, y,
// x ascending (x innermost) as one single-precision running sum; results
// are reproducible bit for bit only in this order. With weights, voxel
// (x, y, z) counts with the weight at its offset from `origin` in the
// weights cube.
float Integration::SumBox(int dim, const int lo[3], const int hi[3], const int origin[3],
                          bool weighted)
{
  Vector<int> pos(dim);
  const long nx = datacube->size[1];
  const long ny = datacube->size[2];
  // The weights cube has no extent before the first ball.
  const long wx = weighted ? weights.size[1] : 0;
  const long wy = weighted ? weights.size[2] : 0;
  const float* data = datacube->data;
  float sum = 0.0f;
  for (int z = lo[2]; z <= hi[2]; ++z)
    for (int y = lo[1]; y <= hi[1]; ++y)
      for (int x = lo[0]; x <= hi[0]; ++x) {
        pos[1] = x;
        pos[2] = y;
        if (dim == 3)
          pos[3] = z;
        const float g = integrant->g(data[x + nx * (y + ny * z)], pos);
        if (weighted)
          sum = g * weights.data[(x - origin[0]) + wx * ((y - origin[1]) + wy * (z - origin[2]))] + sum;
        else
          sum = g + sum;
      }
  return sum;
}

int Integration::execute3d(float& sum, Volume& window)
{
  return ExecuteWindow(3, sum, window);
}

int Integration::execute2d(float& sum, Volume& window)
{
  return ExecuteWindow(2, sum, window);
}

int Integration::ExecuteWindow(int dim, float& sum, Volume& window)
{
  if (datacube->dim != window.dim)
    return 4004;
  sum = 0.0f;
  integrant->prepare();
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, origin[3] = {0, 0, 0};
  if (window.geometryType == BALL) {
    const int cached[3] = {ballRadX, ballRadY, ballRadZ};
    bool changed = ballRadSet == 0;
    for (int a = 1; a <= dim; ++a)
      changed = changed || cached[a - 1] != window.size[a];
    if (changed) {
      const int status = dim == 3 ? computeBallWeights3d(window) : computeBallWeights2d(window);
      if (status != 0)
        return status;
    }
    for (int a = 1; a <= dim; ++a) {
      const int c = window.start[a], r = window.size[a];
      origin[a - 1] = c - r;
      lo[a - 1] = std::max(0, c - r);
      hi[a - 1] = std::min(c + r, datacube->size[a] - 1);
    }
    sum = SumBox(dim, lo, hi, origin, true);
    return 0;
  }
  if (window.geometryType == CUBE) {
    for (int a = 1; a <= dim; ++a) {
      lo[a - 1] = std::max(0, window.start[a]);
      hi[a - 1] = std::min(window.start[a] + window.size[a] - 1, datacube->size[a] - 1);
    }
    sum = SumBox(dim, lo, hi, origin, false);
    return 0;
  }
  return 4001;
}
