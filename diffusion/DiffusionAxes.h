#ifndef DIFFUSION_DIFFUSIONAXES_H
#define DIFFUSION_DIFFUSIONAXES_H

#include "diffusion/FilterOptions.h"

// The diffusion tensor of one element (or node) in eigen form: the three
// eigenvectors of the local second-moment tensor sorted by descending
// eigenvalue and the diffusivity along each.
struct DiffusionAxes
{
  float vector[3][3];  // vector[k] is the k-th axis (x, y, z components)
  float diffusivity[3];
};

// How the diffusivities follow from the eigenvalues: fixed coefficients, or
// 1 along the dominant axis and a diffusivity function of the linear and
// spherical anisotropy along the other two.
class DiffusionAxesRule
{
public:
  BOOL fixedCoefficients;
  float aniCoefficients[3];
  DependenceType dependenceType;
  float lambda;

  // values: the three eigenvalues; vectors: eigenvector k in entries
  // 3k .. 3k + 2, in the order the eigen decomposition left them.
  // An unknown dependenceType (with coefficients not fixed) ends the process.
  DiffusionAxes Make(const float* values, const float* vectors) const;
  // The same, written into axes (no copy of the result through memory).
  void Make(const float* values, const float* vectors, DiffusionAxes& axes) const;
};

// Fluxes through one dual face of area 1/4 with unit normal n for the eight
// corners' shape functions, whose gradients come by component (gx[a],
// gy[a], gz[a]): flux[a] = 0.25 (F . n) with F = sum_k d_k (v_k . g) v_k.
// Dot products run left to right in float; the order is part of the result.
// Every corner takes the same operations, so the loop may run in SIMD lanes
// without changing a bit.
inline void FaceFluxes(const DiffusionAxes& axes, const float* gx, const float* gy,
                       const float* gz, const float* n, float* flux)
{
  const float (*v)[3] = axes.vector;
  const float* d = axes.diffusivity;
  for (int a = 0; a < 8; ++a)
  {
    const float w1 = d[0] * (v[0][0] * gx[a] + v[0][1] * gy[a] + v[0][2] * gz[a]);
    const float w2 = d[1] * (v[1][0] * gx[a] + v[1][1] * gy[a] + v[1][2] * gz[a]);
    const float w3 = d[2] * (v[2][0] * gx[a] + v[2][1] * gy[a] + v[2][2] * gz[a]);
    const float fx = w1 * v[0][0] + w2 * v[1][0] + w3 * v[2][0];
    const float fy = w1 * v[0][1] + w2 * v[1][1] + w3 * v[2][1];
    const float fz = w1 * v[0][2] + w2 * v[1][2] + w3 * v[2][2];
    flux[a] = 0.25f * (fx * n[0] + fy * n[1] + fz * n[2]);
  }
}

#endif
