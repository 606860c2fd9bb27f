#ifndef TRACER_STACKREADER_H
#define TRACER_STACKREADER_H

#include "reconstructionlib/compartment/InputImage.h"

// Reads a stack with ITK at the voxel width the file holds: one-channel
// unsigned 8- and 16-bit stacks keep their width, every other kind is read
// into unsigned 32-bit voxels (float voxels converted by VoxelOfFloat).
// Throws ITK's exception when the file cannot be read.
InputImagePointer ReadStackAtItsWidth(const char* fileName);

// The unsigned voxel of a float voxel: 0 for 0 and NaN; otherwise the
// magnitude cut to an integer, at least 1 and at most the largest unsigned
// int, so that every non-zero float voxel stays non-zero.
unsigned int VoxelOfFloat(float value);

#endif
