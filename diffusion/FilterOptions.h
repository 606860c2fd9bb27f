#ifndef DIFFUSION_FILTEROPTIONS_H
#define DIFFUSION_FILTEROPTIONS_H

#include "foundation/cube/Volume.h"

// Truth value of the filter's settings, the size of an int: 0 is false,
// every other value true.
typedef int BOOL;

// Diffusivity along the two minor eigenvectors when the coefficients are not
// fixed.
enum DependenceType { PERONA_MALIK = 0, WEIKERT = 1, BLACK_SAPIRO = 2 };

// Settings of the diffusion filter. The driver makes one with these defaults
// and changes only the diffusivity; every block works on its own copy.
class FilterOptions
{
public:
  float timeStep;
  int numberOfTimeSteps;
  float precision;  // relative error reduction at which the solve stops
  int multigridLevels;
  BOOL fixedCoefficients;
  float aniCoefficients[3];  // along the largest, middle and smallest eigenvalue
  DependenceType dependenceType;
  float lambda;  // contrast parameter of the diffusivities
  GeometryType geometryType;  // CUBE: moments per cell; BALL: per node
  int integrationSizeX;  // window size (for BALL the radius) per axis
  int integrationSizeY;
  int integrationSizeZ;
  int ipFlag;  // 0 sub-face centres, 1 edge midpoints

  FilterOptions();
};

#endif
