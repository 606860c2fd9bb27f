#include "tracer/sample/SampleNeuron.h"

SwcMorphology SampleNeuron()
{
  SwcMorphology neuron;
  // Every point given by its voxel; radii in voxels, times 0.36.
  auto add = [&](int type, double x, double y, double z, double radiusInVoxels, int parent) {
    return neuron.Add(type, VoxelCentre(x), VoxelCentre(y), VoxelCentre(z), radiusInVoxels * 0.36,
                      parent);
  };
  const int body = add(1, 80, 80, 30, 8.0, -1);
  // The dendrites leave the body through different faces of the cube that
  // the tracer fills around it, and every tip lies more than 20 micrometres
  // from the body, so each one is kept as a termination.
  const int a = add(3, 80, 125, 30, 3.0, body);
  add(3, 50, 150, 26, 2.0, a);
  add(3, 112, 152, 34, 2.0, a);
  add(3, 20, 50, 30, 2.5, body);
  const int c = add(3, 125, 70, 30, 3.0, body);
  add(3, 150, 35, 28, 2.0, c);
  add(3, 150, 110, 32, 2.0, c);
  return neuron;
}
