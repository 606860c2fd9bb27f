#ifndef TRACER_SAMPLE_SAMPLENEURON_H
#define TRACER_SAMPLE_SAMPLENEURON_H

#include <array>

#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/SwcMorphology.h"

// A small generated neuron: a cell body with three dendrites, two of them
// branching once (five terminations, two branch points), in a stack of
// SampleStackSize voxels at 0.36 micrometres; coordinates in micrometres of
// that stack. The first point is the cell body. Draw it with a minimal
// radius of SampleMinRadiusInVoxels, so its pointed tips stay pointed.
constexpr std::array<int, 3> SampleStackSize{160, 160, 60};
constexpr double SampleMinRadiusInVoxels = 0.5;
SwcMorphology SampleNeuron();

// Micrometre coordinate of the centre of voxel index i at 0.36 micrometres.
constexpr double VoxelCentre(double i) { return (i + 0.5) * 0.36; }

// Ends a dendrite of the given radius at tip: it keeps its radius to 6
// voxels before the tip and then narrows to half a voxel. A pointed tip has
// one farthest voxel, so the tracer finds one termination there; a blunt
// round end of 2 voxels or more can give several. Returns the tip's id.
int AddPointedTip(SwcMorphology& tree, int parent, const MicrometrePoint& tip, double radius);

#endif
