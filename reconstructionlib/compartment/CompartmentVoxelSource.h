#ifndef RECONSTRUCTIONLIB_COMPARTMENTVOXELSOURCE_H
#define RECONSTRUCTIONLIB_COMPARTMENTVOXELSOURCE_H

#include "reconstructionlib/compartment/Compartment.h"

// The part of building a compartment that depends on the voxel source: binds
// the cube or image to the compartment and takes the dimension and spacing
// from it. Defined once per path (compartment/CompartmentCube.cpp,
// tracer/adapters/CompartmentImage.cpp).
void BindCompartmentToVoxelSource(Compartment& c, const VoxelSourceHandle& source);

#endif
