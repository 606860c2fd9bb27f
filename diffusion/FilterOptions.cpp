/*
 * Defaults: one time step of 4 solved to precision 0.01, Perona-Malik with fixed coefficients (1,
 * 0, 0), and cube windows of 10 per axis.
 */
#include "diffusion/FilterOptions.h"

FilterOptions::FilterOptions()
    : timeStep(4.0f), numberOfTimeSteps(1), precision(0.01f), multigridLevels(1),
      fixedCoefficients(1), aniCoefficients{1.0f, 0.0f, 0.0f}, dependenceType(PERONA_MALIK),
      lambda(0.1f), geometryType(CUBE), integrationSizeX(10), integrationSizeY(10),
      integrationSizeZ(10), ipFlag(0)
{
}
