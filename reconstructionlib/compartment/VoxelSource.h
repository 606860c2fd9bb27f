#ifndef RECONSTRUCTIONLIB_VOXELSOURCE_H
#define RECONSTRUCTIONLIB_VOXELSOURCE_H

// The one place where the compartment library's two voxel sources differ in
// type: the filter's DataCube, or the tracer's ITK image (NEURO_IMAGE_PATH).
#ifdef NEURO_IMAGE_PATH
#include "reconstructionlib/compartment/InputImage.h"
using VoxelSourceHandle = InputImagePointer;
using VoxelSourcePointer = InputImage*;
inline VoxelSourcePointer RawVoxelSource(const VoxelSourceHandle& h) { return h.GetPointer(); }
using VoxelReference = unsigned int; // image voxels are read by value
// The tracer prints only warnings, failures and the dumps it lists.
constexpr bool ImagePath = true;
#else
#include "foundation/cube/DataCube.h"
using VoxelSourceHandle = DataCube*;
using VoxelSourcePointer = DataCube*;
inline VoxelSourcePointer RawVoxelSource(VoxelSourceHandle h) { return h; }
using VoxelReference = float&;
constexpr bool ImagePath = false;
#endif

#endif
