#include "diffusion/MomentIntegrands.h"

MomentIntegrands::MomentIntegrands()
    : table{&mass, &fx, &fy, &fz, &t11, &t12, &t13, &t22, &t23, &t33}
{
}

// The integrands' own expressions, written out so that a row is evaluated
// without a call per voxel and moment: the same operations on the same
// operands in the same order, so the same bits. Elementwise across x, in
// AVX registers where the processor has AVX2.
__attribute__((target_clones("avx2", "default")))
void MomentIntegrands::EvaluatePlane(const DataCube& cube, int z, float* const planes[kCount])
{
  const int nx = cube.size[1];
  const int ny = cube.size[2];
  const float* data = cube.data + static_cast<long>(nx) * ny * z;
  const float fz = static_cast<float>(z);
  for (int y = 0; y < ny; ++y) {
    const float fy = static_cast<float>(y);
    const long row = static_cast<long>(nx) * y;
    const float* values = data + row;
    float* out[kCount];
    for (int q = 0; q < kCount; ++q)
      out[q] = planes[q] + row;
    for (int x = 0; x < nx; ++x) {
      const float value = values[x];
      const float fx = static_cast<float>(x);
      out[0][x] = value;                 // MassIntegrant
      out[1][x] = fx * value;            // Focal_point_x
      out[2][x] = fy * value;            // Focal_point_y
      out[3][x] = fz * value;            // Focal_point_z
      out[4][x] = (value * fx) * fx;     // Inertian_tensor11
      out[5][x] = (fx * value) * fy;     // Inertian_tensor12
      out[6][x] = (fx * value) * fz;     // Inertian_tensor13
      out[7][x] = (value * fy) * fy;     // Inertian_tensor22
      out[8][x] = (fy * value) * fz;     // Inertian_tensor23
      out[9][x] = (value * fz) * fz;     // Inertian_tensor33
    }
  }
}
