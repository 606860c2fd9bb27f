#include "diffusion/MomentIntegrands.h"

MomentIntegrands::MomentIntegrands()
    : table{&mass, &fx, &fy, &fz, &t11, &t12, &t13, &t22, &t23, &t33}
{
}

void MomentIntegrands::EvaluatePlane(const DataCube& cube, int z, float* const planes[kCount])
{
  const int nx = cube.size[1];
  const int ny = cube.size[2];
  const float* data = cube.data + static_cast<long>(nx) * ny * z;
  Vector<int> pos(3);
  pos[3] = z;
  for (int y = 0; y < ny; ++y) {
    pos[2] = y;
    for (int x = 0; x < nx; ++x) {
      pos[1] = x;
      const long v = x + static_cast<long>(nx) * y;
      for (int q = 0; q < kCount; ++q)
        planes[q][v] = table[q]->g(data[v], pos);
    }
  }
}
