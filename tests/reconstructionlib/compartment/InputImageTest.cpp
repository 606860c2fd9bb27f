// The tracer's image at each voxel width reads and writes the same values
// as the ITK image it shares its pixels with.
#include <cstdint>
#include <gtest/gtest.h>

#include "reconstructionlib/compartment/InputImage.h"

namespace
{
// Voxel (x, y, z) of a 5 x 4 x 3 image holds a value that needs the full
// width: the top bit of the voxel type plus the position.
template <class Pixel>
Pixel Value(long x, long y, long z)
{
  const Pixel top = static_cast<Pixel>(Pixel(1) << (8 * sizeof(Pixel) - 1));
  return static_cast<Pixel>(top + x + 5 * y + 20 * z);
}

template <class Pixel>
typename itk::Image<Pixel, 3>::Pointer Filled()
{
  using Image = itk::Image<Pixel, 3>;
  auto image = Image::New();
  typename Image::RegionType region;
  region.SetSize({{5, 4, 3}});
  image->SetRegions(region);
  image->Allocate();
  for (long z = 0; z < 3; ++z)
    for (long y = 0; y < 4; ++y)
      for (long x = 0; x < 5; ++x)
        image->SetPixel({{x, y, z}}, Value<Pixel>(x, y, z));
  return image;
}

template <class Pixel>
void ExpectSameVoxels()
{
  SCOPED_TRACE(8 * sizeof(Pixel));
  auto itkImage = Filled<Pixel>();
  InputImagePointer image = InputImage::Wrap(itkImage.GetPointer());
  EXPECT_EQ(image->BytesPerVoxel(), static_cast<int>(sizeof(Pixel)));
  EXPECT_EQ(image->Extent(0), 5);
  EXPECT_EQ(image->Extent(1), 4);
  EXPECT_EQ(image->Extent(2), 3);
  EXPECT_EQ(image->Offset(1, 2, 1), 1 + 2 * 5 + 20);
  for (long z = 0; z < 3; ++z)
    for (long y = 0; y < 4; ++y)
      for (long x = 0; x < 5; ++x)
        ASSERT_EQ(image->At(x, y, z), static_cast<unsigned int>(Value<Pixel>(x, y, z)));
  const std::size_t width = image->WithVoxels([](auto origin) { return sizeof(*origin); });
  EXPECT_EQ(width, sizeof(Pixel));
  image->Set(image->Offset(4, 3, 2), 255);
  EXPECT_EQ(itkImage->GetPixel({{4, 3, 2}}), 255u);
  InputImage::SpacingType spacing;
  spacing[0] = 0.36;
  spacing[1] = 0.5;
  spacing[2] = 2.0;
  image->SetSpacing(spacing);
  EXPECT_EQ(itkImage->GetSpacing(), spacing);
  EXPECT_EQ(image->GetSpacing(), spacing);
}
} // namespace

TEST(InputImage, EveryWidthReadsTheFullValuesAndWritesThrough)
{
  ExpectSameVoxels<std::uint8_t>();
  ExpectSameVoxels<std::uint16_t>();
  ExpectSameVoxels<std::uint32_t>();
}
