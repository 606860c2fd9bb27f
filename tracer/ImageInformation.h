#ifndef TRACER_IMAGEINFORMATION_H
#define TRACER_IMAGEINFORMATION_H

#include "foundation/containers/SystemVector.h"
#include "reconstructionlib/compartment/InputImage.h"
#include "tracer/ImageValues.h"

// Prints the image size and its largest voxel value; what the walk over the
// voxels found is handed out through values when given.
int DataImageInformation(InputImagePointer image, ImageValues* values = nullptr);

// Sets to 255 every voxel of the cube of 41 voxels on a side around the
// cell-body position that lies inside the image.
int FillCellBody(InputImagePointer image, Vector<int> position);

#endif
