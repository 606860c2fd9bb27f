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

// The sum runs z, y, x ascending (x innermost) as one single-precision
// running sum; results are reproducible bit for bit only in this order.
int Integration::execute3d(float& sum, Volume& window)
{
  if (datacube->dim != window.dim)
    return 4004;
  sum = 0.0f;
  integrant->prepare();
  Vector<int> pos(3);
  const int nx = datacube->size[1];
  const int ny = datacube->size[2];
  const int nz = datacube->size[3];
  const float* data = datacube->data;
  if (window.geometryType == BALL) {
    const int cx = window.start[1], cy = window.start[2], cz = window.start[3];
    const int rx = window.size[1], ry = window.size[2], rz = window.size[3];
    if (ballRadX != rx || ballRadY != ry || ballRadZ != rz || ballRadSet == 0) {
      const int status = computeBallWeights3d(window);
      if (status != 0)
        return status;
    }
    const int wx = weights.size[1];
    const int wy = weights.size[2];
    const int x0 = std::max(0, cx - rx), x1 = std::min(cx + rx, nx - 1);
    const int y0 = std::max(0, cy - ry), y1 = std::min(cy + ry, ny - 1);
    const int z0 = std::max(0, cz - rz), z1 = std::min(cz + rz, nz - 1);
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          pos[1] = x;
          pos[2] = y;
          pos[3] = z;
          const long v = x + static_cast<long>(nx) * (y + static_cast<long>(ny) * z);
          const long w = (x - (cx - rx)) +
                         static_cast<long>(wx) * ((y - (cy - ry)) + static_cast<long>(wy) * (z - (cz - rz)));
          sum = integrant->g(data[v], pos) * weights.data[w] + sum;
        }
    return 0;
  }
  if (window.geometryType == CUBE) {
    const int x0 = std::max(0, window.start[1]), x1 = std::min(window.start[1] + window.size[1] - 1, nx - 1);
    const int y0 = std::max(0, window.start[2]), y1 = std::min(window.start[2] + window.size[2] - 1, ny - 1);
    const int z0 = std::max(0, window.start[3]), z1 = std::min(window.start[3] + window.size[3] - 1, nz - 1);
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          pos[1] = x;
          pos[2] = y;
          pos[3] = z;
          const long v = x + static_cast<long>(nx) * (y + static_cast<long>(ny) * z);
          sum = integrant->g(data[v], pos) + sum;
        }
    return 0;
  }
  return 4001;
}

int Integration::execute2d(float& sum, Volume& window)
{
  if (datacube->dim != window.dim)
    return 4004;
  sum = 0.0f;
  integrant->prepare();
  Vector<int> pos(2);
  const int nx = datacube->size[1];
  const int ny = datacube->size[2];
  const float* data = datacube->data;
  if (window.geometryType == BALL) {
    const int cx = window.start[1], cy = window.start[2];
    const int rx = window.size[1], ry = window.size[2];
    if (ballRadX != rx || ballRadY != ry || ballRadSet == 0) {
      const int status = computeBallWeights2d(window);
      if (status != 0)
        return status;
    }
    const int wx = weights.size[1];
    const int x0 = std::max(0, cx - rx), x1 = std::min(cx + rx, nx - 1);
    const int y0 = std::max(0, cy - ry), y1 = std::min(cy + ry, ny - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        pos[1] = x;
        pos[2] = y;
        const long w = (x - (cx - rx)) + static_cast<long>(wx) * (y - (cy - ry));
        sum = integrant->g(data[x + static_cast<long>(nx) * y], pos) * weights.data[w] + sum;
      }
    return 0;
  }
  if (window.geometryType == CUBE) {
    const int x0 = std::max(0, window.start[1]), x1 = std::min(window.start[1] + window.size[1] - 1, nx - 1);
    const int y0 = std::max(0, window.start[2]), y1 = std::min(window.start[2] + window.size[2] - 1, ny - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        pos[1] = x;
        pos[2] = y;
        sum = integrant->g(data[x + static_cast<long>(nx) * y], pos) + sum;
      }
    return 0;
  }
  return 4001;
}
