#ifndef TRACER_IMAGEINFORMATION_H
#define TRACER_IMAGEINFORMATION_H

#include "foundation/SystemVector.h"
#include "reconstructionlib/compartment/InputImage.h"

// Prints the image size and its largest voxel value.
int DataImageInformation(InputImagePointer image);

// Sets to 255 every voxel of the cube of 41 voxels on a side around the
// cell-body position that lies inside the image.
int FillCellBody(InputImagePointer image, Vector<int> position);

#endif
