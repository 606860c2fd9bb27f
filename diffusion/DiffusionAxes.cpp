/*
 * Turns one tensor's eigenvalues and eigenvectors into diffusion axes. Three compare-swaps sort
 * the pairs by descending eigenvalue, and the vectors are copied in that order. The diffusivities
 * then come either from the fixed coefficients or from anisotropy measures. The value-returning
 * Make forwards to the out-parameter form.
 */
#include "diffusion/DiffusionAxes.h"

#include <cmath>
#include <utility>

#include "diffusion/Diffusivity.h"

namespace
{
// Swaps pair j into place i when its eigenvalue is strictly greater; the
// vectors follow through their indices.
void OrderPair(float* value, int* index, int i, int j)
{
  if (value[j] > value[i])
  {
    std::swap(value[i], value[j]);
    std::swap(index[i], index[j]);
  }
}
} // namespace

DiffusionAxes DiffusionAxesRule::Make(const float* values, const float* vectors) const
{
  DiffusionAxes axes;
  Make(values, vectors, axes);
  return axes;
}

void DiffusionAxesRule::Make(const float* values, const float* vectors, DiffusionAxes& axes) const
{
  float l[3] = {values[0], values[1], values[2]};
  int index[3] = {0, 1, 2};
  // Swapping (0,1) and then (0,2) puts the largest value at 0, and (1,2) orders the rest; equal
  // values keep their input order. Example: values {1,3,2} give l = {3,2,1} and index = {1,2,0}.
  OrderPair(l, index, 0, 1);
  OrderPair(l, index, 0, 2);
  OrderPair(l, index, 1, 2);
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      axes.vector[k][c] = vectors[3 * index[k] + c];

  if (fixedCoefficients)
  {
    for (int k = 0; k < 3; ++k)
      axes.diffusivity[k] = aniCoefficients[k];
    return;
  }
  const float s = l[0] + l[1] + l[2];
  float cs = 1.0f;
  float cl = 0.0f;
  if (!(std::fabs(static_cast<double>(s)) <= 1e-6))
  {
    // Example: l = {3,2,1} gives s = 6, cs = 0.5 and cl = 1/6, so diffusivity[2] =
    // Diffusivity(0.5).
    cs = 3.0f * l[2] / s;
    cl = (l[0] - l[1]) / s;
  }
  axes.diffusivity[0] = 1.0f;
  axes.diffusivity[1] = Diffusivity(dependenceType, cl, lambda);
  axes.diffusivity[2] = Diffusivity(dependenceType, 1.0f - cs, lambda);
}
