#ifndef RECONSTRUCTIONLIB_COMPARTMENTVOXELSOURCE_H
#define RECONSTRUCTIONLIB_COMPARTMENTVOXELSOURCE_H

#include "reconstructionlib/compartment/Compartment.h"

// The part of building a compartment that depends on the voxel source: binds
// the cube or image to the compartment, takes the dimension and spacing from
// it, and sets the size, level and position in the father given (held apart
// on the cube path, in the shared shape on the image path). Defined once per
// path (compartment/CompartmentCube.cpp, tracer/adapters/CompartmentImage.cpp).
void BindCompartmentToVoxelSource(Compartment& c, const VoxelSourceHandle& source,
                                  const Vector<int>& size, int level, int positionInFather);

#endif
