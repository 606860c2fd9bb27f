#ifndef TRACER_IMAGEVALUES_H
#define TRACER_IMAGEVALUES_H

#include "reconstructionlib/compartment/InputImage.h"

// What the whole-image scans before the tracing ask of the voxels, found in
// one walk over the image: the report's largest value and whether the
// foreground is binary already.
struct ImageValues
{
  unsigned int largest = 0;
  bool onlyZeroAnd255 = true; // no voxel is neither 0 nor 255
};

ImageValues ScanImageValues(const InputImage& image);

#endif
