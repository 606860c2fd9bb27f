// MakeSampleStack: writes a small generated neuron as a binary multi-page
// TIFF stack for Spindlow and prints its cell-body voxel as "x y z".
#include <iostream>
#include <string>

#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/SampleNeuron.h"
#include "tracer/sample/StackWriter.h"

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: MakeSampleStack OUTPUT.tif" << std::endl;
    return 2;
  }
  const SwcMorphology neuron = SampleNeuron();
  NeuronRasterizer raster(SampleStackSize[0], SampleStackSize[1], SampleStackSize[2]);
  raster.AddMorphology(neuron, {1, 3, 4}, SampleMinRadiusInVoxels);
  std::string error;
  if (WriteStackAsTiff(raster.Image(), argv[1], error) != 0)
  {
    std::cerr << error << std::endl;
    return 1;
  }
  const SwcPoint& body = neuron.Points().front();
  const auto voxel = raster.VoxelOf({body.x, body.y, body.z});
  std::cout << voxel[0] << " " << voxel[1] << " " << voxel[2] << std::endl;
  return 0;
}
