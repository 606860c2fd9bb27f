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
};

// Flux through one dual face of area 1/4 with unit normal n, for the shape
// function gradient g: 0.25 (F . n) with F = sum_k d_k (v_k . g) v_k. Dot
// products run left to right in float; the order is part of the result.
inline float FaceFlux(const DiffusionAxes& axes, const float* g, const float* n)
{
  const float (*v)[3] = axes.vector;
  const float w1 = axes.diffusivity[0] * (v[0][0] * g[0] + v[0][1] * g[1] + v[0][2] * g[2]);
  const float w2 = axes.diffusivity[1] * (v[1][0] * g[0] + v[1][1] * g[1] + v[1][2] * g[2]);
  const float w3 = axes.diffusivity[2] * (v[2][0] * g[0] + v[2][1] * g[1] + v[2][2] * g[2]);
  const float fx = w1 * v[0][0] + w2 * v[1][0] + w3 * v[2][0];
  const float fy = w1 * v[0][1] + w2 * v[1][1] + w3 * v[2][1];
  const float fz = w1 * v[0][2] + w2 * v[1][2] + w3 * v[2][2];
  return 0.25f * (fx * n[0] + fy * n[1] + fz * n[2]);
}

#endif
