#ifndef DIFFUSION_MOMENTINTEGRANDS_H
#define DIFFUSION_MOMENTINTEGRANDS_H

#include "diffusion/Integrant.h"
#include "foundation/cube/DataCube.h"

// The integrands of the ten moments in moment order q: mass, x, y, z, xx,
// xy, xz, yy, yz, zz (the order of the MomentCube arrays).
class MomentIntegrands
{
public:
  static const int kCount = 10;

  MomentIntegrands();
  MomentIntegrands(const MomentIntegrands&) = delete;
  MomentIntegrands& operator=(const MomentIntegrands&) = delete;

  Integrant& operator[](int q) { return *table[q]; }

  // planes[q][x + nx y] = g_q(value, (x, y, z)) for every voxel of plane z,
  // with the bits of the integrands' g.
  void EvaluatePlane(const DataCube& cube, int z, float* const planes[kCount]);

private:
  MassIntegrant mass;
  Focal_point_x fx;
  Focal_point_y fy;
  Focal_point_z fz;
  Inertian_tensor11 t11;
  Inertian_tensor12 t12;
  Inertian_tensor13 t13;
  Inertian_tensor22 t22;
  Inertian_tensor23 t23;
  Inertian_tensor33 t33;
  Integrant* table[kCount];
};

#endif
