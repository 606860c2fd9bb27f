#ifndef TRACER_SAMPLE_STACKWRITER_H
#define TRACER_SAMPLE_STACKWRITER_H

#include <string>

#include <itkImage.h>

// Writes the image as an uncompressed multi-page 8-bit TIFF, one page per z
// slice; values above 255 are written as 255. 0 on success, else 1 with
// ITK's message in error.
int WriteStackAsTiff(const itk::Image<unsigned int, 3>* image, const std::string& path,
                     std::string& error);
int WriteStackAsTiff(const itk::Image<unsigned char, 3>* image, const std::string& path,
                     std::string& error);

#endif
