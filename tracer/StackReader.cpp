/*
 * Reads a 3-D stack with ITK and wraps it as InputImage at the width the file holds.
 * ReadStackAtItsWidth asks ITK's factory for an IO and reads its header. When an expected
 * description is known, it compares the two through ItkDisagreement. It then dispatches
 * single-component stacks to ReadAs for unsigned char or unsigned short, or to ReadFloatStack for
 * float. Everything else falls back to an unsigned int read in which ITK picks its own IO.
 */
#include "tracer/StackReader.h"

#include <cmath>
#include <limits>

#include <itkImageFileReader.h>
#include <itkImageIOFactory.h>

unsigned int VoxelOfFloat(float value)
{
  // 4294967295 is not representable in float and becomes 2^32, so the >= test catches every value
  // that the cast below could not hold.
  constexpr float largest = 4294967295.0f; // rounds up to 2^32 in float
  if (std::isnan(value) || value == 0.0f)
    return 0;
  const float magnitude = std::fabs(value);
  if (magnitude >= largest)
    return std::numeric_limits<unsigned int>::max();
  // For example, 0.3f gives 1 rather than 0, -2.7f gives 2, and -0.0f compares equal to 0.0f and
  // gives 0.
  if (magnitude < 1.0f)
    return 1;
  return static_cast<unsigned int>(magnitude);
}

namespace
{
template <class Pixel>
InputImagePointer ReadAs(const char* fileName, itk::ImageIOBase* io)
{
  using ImageType = itk::Image<Pixel, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(fileName);
  // A null IO lets the reader choose one by itself; only the fallback read passes null.
  if (io != nullptr)
    reader->SetImageIO(io);
  reader->Update();
  typename ImageType::Pointer image = reader->GetOutput();
  return InputImage::Wrap<Pixel>(image);
}

// ITK's own cast of float voxels to unsigned int turns fractions, negative
// values, values beyond the unsigned range and NaN into 0 or undefined
// values, which erases a float mask. Each voxel is converted here instead.
InputImagePointer ReadFloatStack(const char* fileName, itk::ImageIOBase* io)
{
  using FloatImage = itk::Image<float, 3>;
  using WideImage = itk::Image<unsigned int, 3>;
  auto reader = itk::ImageFileReader<FloatImage>::New();
  reader->SetFileName(fileName);
  reader->SetImageIO(io);
  reader->Update();
  FloatImage::Pointer floats = reader->GetOutput();
  auto wide = WideImage::New();
  // Both images get the same region, and CopyInformation copies spacing, origin and direction
  // before allocation, so index i names the same voxel in both flat buffers.
  wide->SetRegions(floats->GetBufferedRegion());
  wide->CopyInformation(floats);
  wide->Allocate();
  const std::size_t count = floats->GetBufferedRegion().GetNumberOfPixels();
  const float* from = floats->GetBufferPointer();
  unsigned int* to = wide->GetBufferPointer();
  for (std::size_t i = 0; i < count; ++i)
    to[i] = VoxelOfFloat(from[i]);
  return InputImage::Wrap<unsigned int>(wide);
}
} // namespace

InputImagePointer ReadStackAtItsWidth(const char* fileName, const StackDescription* expected)
{
  using Component = itk::IOComponentEnum;
  itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(fileName, itk::ImageIOFactory::IOFileModeEnum::ReadMode);
  // Without an IO for the file, every check is skipped and the fallback read below raises ITK's
  // exception.
  if (io)
  {
    bool known = true;
    try
    {
      io->SetFileName(fileName);
      io->ReadImageInformation();
    }
    catch (const itk::ExceptionObject&)
    {
      // The reader below meets the same fault and reports it.
      known = false;
    }
    // The comparison runs only when the header was read and the structure check walked a TIFF
    // stack; a non-TIFF file is not compared.
    if (known && expected != nullptr && expected->known)
    {
      const std::string why = ItkDisagreement(*io, *expected);
      if (!why.empty())
        throw StackDisagreement(why);
    }
    // Multi-component stacks, such as palette pages with a colour map, skip this and are read as
    // unsigned int.
    if (known && io->GetNumberOfComponents() == 1)
    {
      if (io->GetComponentType() == Component::UCHAR)
        return ReadAs<unsigned char>(fileName, io);
      if (io->GetComponentType() == Component::USHORT)
        return ReadAs<unsigned short>(fileName, io);
      if (io->GetComponentType() == Component::FLOAT)
        return ReadFloatStack(fileName, io);
    }
  }
  return ReadAs<unsigned int>(fileName, nullptr);
}
