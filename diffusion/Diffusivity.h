#ifndef DIFFUSION_DIFFUSIVITY_H
#define DIFFUSION_DIFFUSIVITY_H

#include "diffusion/FilterOptions.h"

// Diffusivities along the two minor eigenvectors as functions of an
// anisotropy measure x with contrast parameter lambda. Each keeps the float
// and double steps of its formula so that results are reproducible bit for
// bit.

// 1 / (x^2 / lambda^2 + 1), in float.
float PeronaMalikDiffusivity(float x, float lambda);
// 1 for x <= lambda; else 1 - exp(-2.33667 / (x / lambda)^4), the quotient in
// float, the rest in double.
float WeickertDiffusivity(float x, float lambda);
// Tukey's biweight with sigma = lambda * 2.236068: 0.5 (1 - (x / sigma)^2)^2
// for |x| <= sigma, else 0, in double.
float BlackSapiroDiffusivity(float x, float lambda);

bool IsKnownDependenceType(DependenceType type);
// Writes the unknown-function message and ends the process with status 1
// (safe from any thread: no exit handlers run).
[[noreturn]] void UnknownDependenceTypeExit();
// The diffusivity of `type`; an unknown type ends the process.
float Diffusivity(DependenceType type, float x, float lambda);

#endif
