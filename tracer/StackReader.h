#ifndef TRACER_STACKREADER_H
#define TRACER_STACKREADER_H

#include <stdexcept>

#include "reconstructionlib/compartment/InputImage.h"
#include "tracer/StackDescription.h"

// ITK describes a stack otherwise than the structure check found it.
class StackDisagreement : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// Reads a stack with ITK at the voxel width the file holds: one-channel
// unsigned 8- and 16-bit stacks keep their width, every other kind is read
// into unsigned 32-bit voxels (float voxels converted by VoxelOfFloat).
// Throws ITK's exception when the file cannot be read. With a known
// `expected` description, ITK's description of the file is compared with it
// before any voxel is read; StackDisagreement names a difference.
InputImagePointer ReadStackAtItsWidth(const char* fileName,
                                      const StackDescription* expected = nullptr);

// The unsigned voxel of a float voxel: 0 for 0 and NaN; otherwise the
// magnitude cut to an integer, at least 1 and at most the largest unsigned
// int, so that every non-zero float voxel stays non-zero.
unsigned int VoxelOfFloat(float value);

#endif
