#include "tracer/sample/SampleNeuron.h"

#include <algorithm>
#include <cmath>

int AddPointedTip(SwcMorphology& tree, int parent, const MicrometrePoint& tip, double radius)
{
  const SwcPoint from = tree.Points()[static_cast<std::size_t>(tree.IndexOfId(parent))];
  const double dx = tip.x - from.x, dy = tip.y - from.y, dz = tip.z - from.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double taper = std::min(6 * 0.36, 0.5 * length);
  const double f = length > 0.0 ? (length - taper) / length : 0.0;
  const int type = from.type == 1 ? 3 : from.type;
  const int neck = tree.Add(type, from.x + f * dx, from.y + f * dy, from.z + f * dz, radius, parent);
  return tree.Add(type, tip.x, tip.y, tip.z, 0.5 * 0.36, neck);
}

SwcMorphology SampleNeuron()
{
  SwcMorphology neuron;
  // Points given by their voxels; radii in voxels, times 0.36.
  auto at = [](double x, double y, double z) {
    return MicrometrePoint{VoxelCentre(x), VoxelCentre(y), VoxelCentre(z)};
  };
  auto add = [&](double x, double y, double z, double radiusInVoxels, int parent) {
    const MicrometrePoint p = at(x, y, z);
    return neuron.Add(parent == -1 ? 1 : 3, p.x, p.y, p.z, radiusInVoxels * 0.36, parent);
  };
  const double tipRadius = 2.0 * 0.36;
  const int body = add(80, 80, 30, 8.0, -1);
  // The dendrites leave the body through different faces of the cube that
  // the tracer fills around it, and every tip lies more than 20 micrometres
  // from the body, so each one is kept as a termination.
  const int a = add(80, 125, 30, 3.0, body);
  AddPointedTip(neuron, a, at(50, 150, 26), tipRadius);
  AddPointedTip(neuron, a, at(112, 152, 34), tipRadius);
  AddPointedTip(neuron, body, at(20, 50, 30), tipRadius);
  const int c = add(125, 70, 30, 3.0, body);
  AddPointedTip(neuron, c, at(150, 35, 28), tipRadius);
  AddPointedTip(neuron, c, at(150, 110, 32), tipRadius);
  return neuron;
}
