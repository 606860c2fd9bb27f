#ifndef TRACER_BINARYFOREGROUND_H
#define TRACER_BINARYFOREGROUND_H

#include <ostream>

#include "reconstructionlib/compartment/InputImage.h"
#include "tracer/ImageValues.h"

// The compartments take every non-zero voxel as foreground, but the radii
// count only voxels of at least 100: a 0/1 mask would give diameters of 0.
// Sets every non-zero voxel to 255, so that both see the same foreground,
// and writes one warning line to `warnings` when any voxel changed. A binary
// 0/255 image is left as it is. Returns the number of voxels changed. With
// the values a scan found before, the image is not looked through again.
long MakeNonZeroVoxelsForeground(InputImagePointer image, std::ostream& warnings,
                                 const ImageValues* known = nullptr);

#endif
