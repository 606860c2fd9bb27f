/*
 * Writes a 3-D byte image through ITK's TIFF image IO, uncompressed. The 32-bit overload first
 * copies the voxels into a byte image, capping them at 255, and then calls the byte overload. An
 * itk::ExceptionObject thrown by Update becomes a message in `error` and a return value of 1.
 */
#include "tracer/sample/StackWriter.h"

#include <algorithm>
#include <sstream>

#include <itkImageFileWriter.h>
#include <itkTIFFImageIO.h>

int WriteStackAsTiff(const itk::Image<unsigned char, 3>* image, const std::string& path,
                     std::string& error)
{
  auto writer = itk::ImageFileWriter<itk::Image<unsigned char, 3>>::New();
  // Setting the TIFF IO explicitly keeps the format independent of the file name's extension.
  writer->SetImageIO(itk::TIFFImageIO::New());
  writer->SetFileName(path);
  writer->SetInput(image);
  writer->SetUseCompression(false);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject& e)
  {
    std::ostringstream message;
    message << "cannot write " << path << ": " << e.GetDescription();
    error = message.str();
    return 1;
  }
  return 0;
}

int WriteStackAsTiff(const itk::Image<unsigned int, 3>* image, const std::string& path,
                     std::string& error)
{
  // ITK's TIFF writer takes 8- and 16-bit voxels, not 32-bit ones.
  using ByteImage = itk::Image<unsigned char, 3>;
  auto bytes = ByteImage::New();
  // The copy takes the same region and spacing, so the pages and voxel size match the source.
  bytes->SetRegions(image->GetLargestPossibleRegion());
  bytes->SetSpacing(image->GetSpacing());
  bytes->Allocate();
  const std::size_t n = image->GetLargestPossibleRegion().GetNumberOfPixels();
  const unsigned int* in = image->GetBufferPointer();
  unsigned char* out = bytes->GetBufferPointer();
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<unsigned char>(std::min(in[i], 255u));
  return WriteStackAsTiff(bytes.GetPointer(), path, error);
}
