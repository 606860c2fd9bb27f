#ifndef DIFFUSION_NLD_H
#define DIFFUSION_NLD_H

#include "diffusion/FilterOptions.h"
#include "foundation/cube/DataCube.h"
#include "foundation/cube/Volume.h"

// Anisotropic nonlinear diffusion of one data cube by implicit Euler steps:
// every step assembles the diffusion operator A of the current image
// (FV_3d27), solves (I - timeStep A) u_new = u_old with the multigrid
// solver, the old image being right-hand side and initial guess, and writes
// u_new back into the cube. The settings, not the loop, choose the
// diffusivity.
class NLD
{
public:
  DataCube* cube;  // diffused in place; not owned
  float timeStep;
  int numberOfTimeSteps;
  float precision;
  int multigridLevels;
  float lambda;
  float aniCoefficients[3];
  BOOL fixedCoefficients;
  DependenceType dependenceType;
  int integrationSizeX;
  int integrationSizeY;
  int integrationSizeZ;
  GeometryType geometryType;
  int ipFlag;
  double strongThreshold;  // handed to the solver; no setter

  explicit NLD(DataCube* cube);
  ~NLD() = default;

  void SetFilterOptions(FilterOptions options);
  void SetTimeStep(float t) { timeStep = t; }
  void SetNumberOfTimeSteps(int n) { numberOfTimeSteps = n; }
  void SetPrecision(float p) { precision = p; }
  void SetMultigridLevels(int l) { multigridLevels = l; }
  void SetLambda(float l) { lambda = l; }
  void SetAniCoefficients(float a, float b, float c);
  void SetFixedCoefficients(BOOL f) { fixedCoefficients = f; }
  void SetDependenceType(DependenceType t) { dependenceType = t; }
  void SetIntegrationSizeX(int s) { integrationSizeX = s; }
  void SetIntegrationSizeY(int s) { integrationSizeY = s; }
  void SetIntegrationSizeZ(int s) { integrationSizeZ = s; }
  void SetIntegrationSize(int s);
  void SetGeometryType(GeometryType t) { geometryType = t; }
  void SetIpFlag(int f) { ipFlag = f; }

  // Code of a step whose solve left the finite numbers (a breakdown, or an
  // image whose values overflow): that step's result is not written.
  static constexpr int kSolveFailed = 12002;

  // Runs the time steps: 0, an error of the discretization (8002, 8003 and
  // those of the moments), 12001 (more than one multigrid level on a cube
  // whose extents are not a power of two plus one) or kSolveFailed. After
  // an error the cube holds the image of the last completed step.
  int execute();

  // 1 for 0, every power of two from 2 on and every negative a; else 0.
  static int pow_of_two(int a);

private:
  // One step; the cube changes only when it completes.
  int TimeStep(int step);
};

#endif
