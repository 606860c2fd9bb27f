#ifndef TRACER_STACKREADER_H
#define TRACER_STACKREADER_H

#include "reconstructionlib/compartment/InputImage.h"

// Reads a stack with ITK at the voxel width the file holds: one-channel
// unsigned 8- and 16-bit stacks keep their width, every other kind is read
// into unsigned 32-bit voxels. Throws ITK's exception when the file cannot be
// read.
InputImagePointer ReadStackAtItsWidth(const char* fileName);

#endif
