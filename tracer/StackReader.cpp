#include "tracer/StackReader.h"

#include <itkImageFileReader.h>
#include <itkImageIOFactory.h>

namespace
{
template <class Pixel>
InputImagePointer ReadAs(const char* fileName, itk::ImageIOBase* io)
{
  using ImageType = itk::Image<Pixel, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(fileName);
  if (io != nullptr)
    reader->SetImageIO(io);
  reader->Update();
  typename ImageType::Pointer image = reader->GetOutput();
  return InputImage::Wrap<Pixel>(image);
}
} // namespace

InputImagePointer ReadStackAtItsWidth(const char* fileName)
{
  using Component = itk::IOComponentEnum;
  itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(fileName, itk::ImageIOFactory::IOFileModeEnum::ReadMode);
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
    if (known && io->GetNumberOfComponents() == 1)
    {
      if (io->GetComponentType() == Component::UCHAR)
        return ReadAs<unsigned char>(fileName, io);
      if (io->GetComponentType() == Component::USHORT)
        return ReadAs<unsigned short>(fileName, io);
    }
  }
  return ReadAs<unsigned int>(fileName, nullptr);
}
