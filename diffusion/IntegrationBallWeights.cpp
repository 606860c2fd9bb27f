#include <cmath>
#include <iostream>

#include "diffusion/Integration.h"

namespace {

// Squared distance of a face from the centre, in units of the radius.
inline float Term(float face, float centre, float radius)
{
  return ((face - centre) * (face - centre)) / (radius * radius);
}

// Edge of one of n sub-intervals, computed in double and rounded.
inline float SubEdge(float lo, float hi, int n)
{
  return static_cast<float>(std::fabs(static_cast<double>(hi) - static_cast<double>(lo)) / n);
}

}  // namespace

int Integration::ResetWeights(Volume& ball)
{
  if (ballRadSet)
    weights.freeMemory();
  ballRadSet = 0;
  if (weights.TransformToCube(ball) != 0)
    return 4001;
  return weights.MallocCube();
}

int Integration::computeBallWeights3d(Volume& ball)
{
  if (ball.dim != 3)
    return 4003;
  std::cout << "calculate weights for sphere integration...";
  const int cx = ball.start[1], cy = ball.start[2], cz = ball.start[3];
  const int rx = ball.size[1], ry = ball.size[2], rz = ball.size[3];
  ballRadX = rx;
  ballRadY = ry;
  ballRadZ = rz;
  const int status = ResetWeights(ball);
  if (status != 0) {
    std::cout << std::endl;
    return status;
  }
  const long wx = weights.size[1];
  const long wy = weights.size[2];
  for (int x = cx - rx; x <= cx + rx; ++x)
    for (int y = cy - ry; y <= cy + ry; ++y)
      for (int z = cz - rz; z <= cz + rz; ++z) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
        const long w = (x - (cx - rx)) + wx * ((y - (cy - ry)) + wy * (z - (cz - rz)));
        weights.data[w] = calculate_locale_volume(
            static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz),
            static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz), 1.0f,
            fx - 0.5f, fx + 0.5f, fy - 0.5f, fy + 0.5f, fz - 0.5f, fz + 0.5f, ballItDepth,
            ballRefinement);
      }
  ballRadSet = 1;
  std::cout << "done" << std::endl;
  return 0;
}

int Integration::computeBallWeights2d(Volume& ball)
{
  if (ball.dim != 2)
    return 4003;
  std::cout << "calculate weights for circle integration" << std::endl;
  const int cx = ball.start[1], cy = ball.start[2];
  const int rx = ball.size[1], ry = ball.size[2];
  ballRadX = rx;
  ballRadY = ry;
  const int status = ResetWeights(ball);
  if (status != 0)
    return status;
  const long wx = weights.size[1];
  for (int x = cx - rx; x <= cx + rx; ++x)
    for (int y = cy - ry; y <= cy + ry; ++y) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      weights.data[(x - (cx - rx)) + wx * (y - (cy - ry))] = calculate_locale_volume(
          static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(rx),
          static_cast<float>(ry), 1.0f, fx - 0.5f, fx + 0.5f, fy - 0.5f, fy + 0.5f, ballItDepth,
          ballRefinement);
    }
  ballRadSet = 1;
  return 0;
}

// A corner is inside when its summed terms are at most 1 (the surface
// counts as inside). Boxes the surface cuts are split into n^3 sub-boxes;
// at depth 0 they count half.
float Integration::calculate_locale_volume(float cx, float cy, float cz, float rx, float ry,
                                           float rz, float vol, float x0, float x1, float y0,
                                           float y1, float z0, float z1, int depth,
                                           int refinement)
{
  const float tx[2] = {Term(x0, cx, rx), Term(x1, cx, rx)};
  const float ty[2] = {Term(y0, cy, ry), Term(y1, cy, ry)};
  const float tz[2] = {Term(z0, cz, rz), Term(z1, cz, rz)};
  int inside = 0;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        if ((tx[a] + ty[b]) + tz[c] <= 1.0f)
          ++inside;
  if (inside == 8)
    return vol;
  if (inside == 0)
    return 0.0f;
  if (depth == 0)
    return vol * 0.5f;
  const int n = refinement;
  if (n < 1)
    return 0.0f;
  const float hx = SubEdge(x0, x1, n);
  const float hy = SubEdge(y0, y1, n);
  const float hz = SubEdge(z0, z1, n);
  const float subVol = static_cast<float>(static_cast<double>(vol) / (static_cast<double>(n) * n * n));
  float sum = 0.0f;
  float lx = (x0 - hx) + hx;
  for (int i = 0; i < n; ++i) {
    float ly = (y0 - hy) + hy;
    for (int j = 0; j < n; ++j) {
      float lz = (z0 - hz) + hz;
      for (int k = 0; k < n; ++k) {
        sum = sum + calculate_locale_volume(cx, cy, cz, rx, ry, rz, subVol, lx, lx + hx, ly,
                                            ly + hy, lz, lz + hz, depth - 1, n);
        lz = lz + hz;
      }
      ly = ly + hy;
    }
    lx = lx + hx;
  }
  return sum;
}

float Integration::calculate_locale_volume(float cx, float cy, float rx, float ry, float vol,
                                           float x0, float x1, float y0, float y1, int depth,
                                           int refinement)
{
  const float tx[2] = {Term(x0, cx, rx), Term(x1, cx, rx)};
  const float ty[2] = {Term(y0, cy, ry), Term(y1, cy, ry)};
  int inside = 0;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      if (tx[a] + ty[b] <= 1.0f)
        ++inside;
  if (inside == 4)
    return vol;
  if (inside == 0)
    return 0.0f;
  if (depth == 0)
    return vol * 0.5f;
  const int n = refinement;
  if (n < 1)
    return 0.0f;
  const float hx = SubEdge(x0, x1, n);
  const float hy = SubEdge(y0, y1, n);
  const float subVol = static_cast<float>(static_cast<double>(vol) / (static_cast<double>(n) * n));
  float sum = 0.0f;
  float lx = (x0 - hx) + hx;
  for (int i = 0; i < n; ++i) {
    float ly = (y0 - hy) + hy;
    for (int j = 0; j < n; ++j) {
      sum = sum + calculate_locale_volume(cx, cy, rx, ry, subVol, lx, lx + hx, ly, ly + hy,
                                          depth - 1, n);
      ly = ly + hy;
    }
    lx = lx + hx;
  }
  return sum;
}
