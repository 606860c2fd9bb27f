/*
 * Implements the three diffusivity functions of an anisotropy measure x with contrast lambda;
 * Diffusivity dispatches on the type. An unknown type reaches UnknownDependenceTypeExit, which
 * does not return, so control never falls off the end of Diffusivity.
 */
#include "diffusion/Diffusivity.h"

#include <cmath>

#include "foundation/errors/FatalExit.h"

float PeronaMalikDiffusivity(float x, float lambda)
{
  return 1.0f / (x * x / (lambda * lambda) + 1.0f);
}

float WeickertDiffusivity(float x, float lambda)
{
  if (x <= lambda)
    return 1.0f;
  const float q = x / lambda;
  return static_cast<float>(1.0 - std::exp(-2.33667 / std::pow(static_cast<double>(q), 4.0)));
}

float BlackSapiroDiffusivity(float x, float lambda)
{
  // Example: lambda = 1 and x = 1 give r^2 = 0.2, t = 0.8 and a result of 0.32.
  const double sigma = static_cast<double>(lambda) * 2.236068;
  // The biweight is even in x: a negative measure must not count as small.
  if (!(std::fabs(static_cast<double>(x)) <= sigma))
    return 0.0f;
  const double r = static_cast<double>(x) / sigma;
  const double t = 1.0 - r * r;
  return static_cast<float>(0.5 * t * t);
}

bool IsKnownDependenceType(DependenceType type)
{
  return type == PERONA_MALIK || type == WEIKERT || type == BLACK_SAPIRO;
}

void UnknownDependenceTypeExit()
{
  FatalExit(FatalStream::Output, "Unknown nonlinear function specified!\n Abort\n");
}

float Diffusivity(DependenceType type, float x, float lambda)
{
  switch (type)
  {
  case PERONA_MALIK:
    return PeronaMalikDiffusivity(x, lambda);
  case WEIKERT:
    return WeickertDiffusivity(x, lambda);
  case BLACK_SAPIRO:
    return BlackSapiroDiffusivity(x, lambda);
  }
  UnknownDependenceTypeExit();
}
