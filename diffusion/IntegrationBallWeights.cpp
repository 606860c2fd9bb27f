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

namespace {

// The part of a box of `dim` axes inside the ellipsoid: a corner is inside
// when its terms, summed axis by axis, are at most 1 (the surface counts
// as inside). Boxes the surface cuts are split into n^dim sub-boxes, the
// first axis outermost, each sub-interval starting where the previous one
// ended; at depth 0 they count half.
template <int dim>
float LocalVolume(const float c[dim], const float r[dim], float vol, const float lo[dim],
                  const float hi[dim], int depth, int n)
{
  float terms[dim][2];
  for (int a = 0; a < dim; ++a) {
    terms[a][0] = Term(lo[a], c[a], r[a]);
    terms[a][1] = Term(hi[a], c[a], r[a]);
  }
  int inside = 0;
  for (int corner = 0; corner < (1 << dim); ++corner) {
    float sum = terms[0][(corner >> (dim - 1)) & 1];
    for (int a = 1; a < dim; ++a)
      sum = sum + terms[a][(corner >> (dim - 1 - a)) & 1];
    if (sum <= 1.0f)
      ++inside;
  }
  if (inside == (1 << dim))
    return vol;
  if (inside == 0)
    return 0.0f;
  if (depth == 0)
    return vol * 0.5f;
  if (n < 1)
    return 0.0f;
  // Each sub-interval starts where the previous one ended (a running sum
  // of the edge), the first at (lo - edge) + edge.
  float edge[dim], first[dim], start[dim];
  int index[dim];
  double cells = 1.0;
  for (int a = 0; a < dim; ++a) {
    edge[a] = SubEdge(lo[a], hi[a], n);
    first[a] = (lo[a] - edge[a]) + edge[a];
    start[a] = first[a];
    index[a] = 0;
    cells *= n;
  }
  const float subVol = static_cast<float>(static_cast<double>(vol) / cells);
  float sum = 0.0f;
  for (;;) {
    float end[dim];
    for (int a = 0; a < dim; ++a)
      end[a] = start[a] + edge[a];
    sum = sum + LocalVolume<dim>(c, r, subVol, start, end, depth - 1, n);
    // Next sub-box, the last axis fastest.
    int a = dim - 1;
    while (a >= 0 && ++index[a] == n) {
      index[a] = 0;
      start[a] = first[a];
      --a;
    }
    if (a < 0)
      break;
    start[a] = start[a] + edge[a];
  }
  return sum;
}

}  // namespace

float Integration::calculate_locale_volume(float cx, float cy, float cz, float rx, float ry,
                                           float rz, float vol, float x0, float x1, float y0,
                                           float y1, float z0, float z1, int depth,
                                           int refinement)
{
  const float c[3] = {cx, cy, cz}, r[3] = {rx, ry, rz};
  const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
  return LocalVolume<3>(c, r, vol, lo, hi, depth, refinement);
}

float Integration::calculate_locale_volume(float cx, float cy, float rx, float ry, float vol,
                                           float x0, float x1, float y0, float y1, int depth,
                                           int refinement)
{
  const float c[2] = {cx, cy}, r[2] = {rx, ry};
  const float lo[2] = {x0, y0}, hi[2] = {x1, y1};
  return LocalVolume<2>(c, r, vol, lo, hi, depth, refinement);
}
