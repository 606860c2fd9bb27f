#ifndef RECONSTRUCTIONLIB_COMPARTMENT_INPUTIMAGE_H
#define RECONSTRUCTIONLIB_COMPARTMENT_INPUTIMAGE_H

#include <itkImage.h>

// The tracer's voxel volume: ITK reads the stack into unsigned 32-bit voxels.
using InputImageType = itk::Image<unsigned int, 3>;
using InputImagePointer = itk::SmartPointer<InputImageType>;

#endif
