// Stacks are held at the voxel width their file holds: 8-bit stacks cost
// one byte per voxel, 16-bit ones two; other kinds are widened to 32 bits.
#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkTIFFImageIO.h>

#include <sstream>

#include "ColourMaps.h"
#include "SpindlowRun.h"
#include "TiffPagesWriter.h"
#include "tracer/StackReader.h"
#include "tracer/StackStructureCheck.h"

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
  ScratchFolder dir;
  struct Case
  {
    const char* name;
    int width;
    unsigned int value;
  };
  WriteTiff<unsigned char>(dir / "8.tif", 200);
  WriteTiff<unsigned short>(dir / "16.tif", 60000);
  WriteTiff<float>(dir / "float.tif", 7.0f);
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

TEST(StackReader, StacksItsImageReaderDescribesOtherwiseThanTheirPagesAreRefusedBeforeTheRead)
{
  // ITK sized its buffer for one page of a 24-page stack whose first page
  // alone carries a NewSubfileType entry, and read all 24 into it (a heap
  // overflow). The same entry on every page is read as 24 pages; so are the
  // kinds whose voxels ITK delivers as another type (the 16-bit grey values of
  // a palette's grey map, signed voxels).
  ScratchFolder dir;
  TiffPage page;
  page.width = page.height = 40;
  page.squareHalfEdge = 5;
  page.subfileType = 0;
  TiffPage untagged = page;
  untagged.hasSubfileType = false;
  TiffPage grey = page;
  grey.colourMap = GreyMap([](int i) { return i * 256; });
  TiffPage signed16 = page;
  signed16.bitsPerSample = 16;
  signed16.sampleFormat = SAMPLEFORMAT_INT;
  std::vector<TiffPage> firstTagged(24, untagged);
  firstTagged[0] = page;
  struct Case
  {
    const char* what;
    std::vector<TiffPage> pages;
    const char* disagreement; // nullptr: read
  };
  const Case cases[] = {
      {"NewSubfileType on the first page alone", firstTagged,
       "the image reader describes it as 40 x 40 x 1 voxels of 1 component of type "
       "unsigned_char, but it holds 24 pages of 40 x 40 voxels of one unsigned 8-bit integer "
       "sample"},
      {"NewSubfileType on every page", std::vector<TiffPage>(24, page), nullptr},
      {"palette pages of a grey map", std::vector<TiffPage>(3, grey), nullptr},
      {"signed 16-bit pages", std::vector<TiffPage>(3, signed16), nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "stack.tif";
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    std::ostringstream out;
    StackDescription found;
    ASSERT_EQ(CheckStackStructure(path.c_str(), out, &found), 0) << out.str();
    EXPECT_TRUE(found.known);
    if (c.disagreement != nullptr)
    {
      try
      {
        ReadStackAtItsWidth(path.c_str(), &found);
        ADD_FAILURE() << "read";
      }
      catch (const StackDisagreement& why)
      {
        EXPECT_EQ(std::string(why.what()), c.disagreement);
      }
      continue;
    }
    InputImagePointer image = ReadStackAtItsWidth(path.c_str(), &found);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Extent(2), static_cast<std::int64_t>(c.pages.size()));
    EXPECT_NE(image->At(20, 20, 1), 0u);
    EXPECT_EQ(image->At(0, 0, 1), 0u);
  }
}
