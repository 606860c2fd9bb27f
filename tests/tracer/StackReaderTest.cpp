// Stacks are held at the voxel width their file holds: 8-bit stacks cost
// one byte per voxel, 16-bit ones two; other kinds are widened to 32 bits.
#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkTIFFImageIO.h>

#include "SpindlowRun.h"
#include "tracer/StackReader.h"

namespace
{
template <class Pixel>
void WriteTiff(const std::string& path, Pixel value)
{
  using Image = itk::Image<Pixel, 3>;
  auto image = Image::New();
  typename Image::RegionType region;
  region.SetSize({{6, 5, 4}});
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(0);
  image->SetPixel({{5, 4, 3}}, value);
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetImageIO(itk::TIFFImageIO::New());
  writer->SetInput(image);
  writer->SetFileName(path);
  writer->Update();
}
} // namespace

TEST(StackReader, EightAndSixteenBitStacksKeepTheirWidthOthersAreWidened)
{
  ScratchDirectory dir;
  struct Case
  {
    const char* name;
    int width;
    unsigned int value;
  };
  WriteTiff<unsigned char>((dir / "8.tif").string(), 200);
  WriteTiff<unsigned short>((dir / "16.tif").string(), 60000);
  WriteTiff<float>((dir / "float.tif").string(), 7.0f);
  for (const Case& c : {Case{"8.tif", 1, 200}, Case{"16.tif", 2, 60000}, Case{"float.tif", 4, 7}})
  {
    SCOPED_TRACE(c.name);
    InputImagePointer image = ReadStackAtItsWidth((dir / c.name).c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->BytesPerVoxel(), c.width);
    EXPECT_EQ(image->Extent(0), 6);
    EXPECT_EQ(image->Extent(1), 5);
    EXPECT_EQ(image->Extent(2), 4);
    EXPECT_EQ(image->At(5, 4, 3), c.value);
    EXPECT_EQ(image->At(0, 0, 0), 0u);
  }
}

TEST(StackReader, MissingFileThrowsTheReadersException)
{
  EXPECT_THROW(ReadStackAtItsWidth("/nonexistent/stack.tif"), itk::ExceptionObject);
}
