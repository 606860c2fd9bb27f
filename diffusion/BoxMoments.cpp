#include "diffusion/BoxMoments.h"

#include "diffusion/MomentIntegrands.h"
#include "diffusion/MomentTensors.h"
#include "diffusion/NumericalArrays.h"

int ComputeBoxMoments(DataCube& cube, const WindowAxis& ax, const WindowAxis& ay,
                      const WindowAxis& az, PlaneSumOrder order, MomentCube& moments)
{
  Vector<int> positions(3);
  positions[1] = ax.positions;
  positions[2] = ay.positions;
  positions[3] = az.positions;
  moments.SetCubeSizeAndSpaceing(positions, cube.spacing);
  // Every position is written below; only an empty grid is zero-filled.
  const bool positionsToWrite = positions[1] > 0 && positions[2] > 0 && positions[3] > 0;
  const int status = moments.MallocMomentCube(!positionsToWrite);
  if (status != 0)
    return status;
  MomentArrays m(moments);

  const int nx = cube.size[1], ny = cube.size[2], nz = cube.size[3];
  MomentIntegrands integrands;
  BoxWindowSums sums(ax, ay, az);
  const long planeVoxels = static_cast<long>(nx) * ny;
  WorkArray planeValues(MomentIntegrands::kCount * planeVoxels);
  // Each moment keeps the plane sums of the last planes its windows reach
  // back to; a position plane is written once its window's last plane is in.
  const long ringValues = sums.PlanePositions() * sums.Depth();
  WorkArray rings(MomentIntegrands::kCount * ringValues);
  float* planes[MomentIntegrands::kCount];
  for (int q = 0; q < MomentIntegrands::kCount; ++q)
    planes[q] = planeValues.get() + q * planeVoxels;
  // Position planes are centred as soon as all ten moments have them, while
  // they are still in cache.
  const long planePositions = sums.PlanePositions();
  int centred = 0;
  for (int z = 0; z < nz; ++z) {
    integrands.EvaluatePlane(cube, z, planes);
    int written = centred;
    for (int q = 0; q < MomentIntegrands::kCount; ++q) {
      float* ring = rings.get() + q * ringValues;
      float* planeSums = sums.RingPlane(ring, z);
      if (order == PlaneSumOrder::Running)
        sums.Running(planes[q], planeSums);
      else
        sums.Direct(planes[q], planeSums);
      written = centred;
      sums.Gather(ring, z, written, m.q[q]);
    }
    MomentArrays done = m;
    for (float*& values : done.q)
      values += planePositions * centred;
    CentreMoments(done, planePositions * (written - centred));
    centred = written;
  }
  return 0;
}
