#ifndef TRACER_SAMPLE_SAMPLENEURON_H
#define TRACER_SAMPLE_SAMPLENEURON_H

#include <array>

#include "tracer/sample/SwcMorphology.h"

// A small generated neuron: a cell body with three dendrites, two of them
// branching once (five terminations, two branch points), in a stack of
// SampleStackSize voxels at 0.36 micrometres; coordinates in micrometres of
// that stack. The first point is the cell body.
constexpr std::array<int, 3> SampleStackSize{160, 160, 60};
SwcMorphology SampleNeuron();

// Micrometre coordinate of the centre of voxel index i at 0.36 micrometres.
constexpr double VoxelCentre(double i) { return (i + 0.5) * 0.36; }

#endif
