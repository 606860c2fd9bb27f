#ifndef TRACER_SAMPLE_STACKFIT_H
#define TRACER_SAMPLE_STACKFIT_H

#include <array>
#include <vector>

#include "tracer/sample/SwcMorphology.h"

// Moves the morphology so that its points of the given types, with their
// radii, start marginInVoxels voxels inside a stack of the given spacing, and
// returns the voxel size of the stack that holds them with that margin on
// every side. Points of other types are moved alike but not fitted.
std::array<int, 3> FitIntoStack(SwcMorphology& morphology, const std::vector<int>& types,
                                double spacing, int marginInVoxels);

#endif
