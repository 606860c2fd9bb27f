#ifndef RECONSTRUCTIONLIB_COMPARTMENT_INPUTIMAGE_H
#define RECONSTRUCTIONLIB_COMPARTMENT_INPUTIMAGE_H

#include <cstdint>

#include <itkImage.h>
#include <itkLightObject.h>

// The tracer's voxel volume: an ITK image whose voxels are unsigned 8, 16 or
// 32 bits wide, as the stack file holds them (an 8-bit stack costs one byte
// per voxel). Every voxel reads as unsigned int. Counted: the lists and
// compartments that read it share one image.
class InputImage : public itk::LightObject
{
public:
  using Pointer = itk::SmartPointer<InputImage>;
  using SpacingType = itk::ImageBase<3>::SpacingType;

  // Shares the pixels of an allocated image of unsigned char, unsigned short
  // or unsigned int voxels.
  template <class Pixel>
  static Pointer Wrap(itk::Image<Pixel, 3>* image)
  {
    static_assert(sizeof(Pixel) == 1 || sizeof(Pixel) == 2 || sizeof(Pixel) == 4,
                  "voxels of 8, 16 or 32 bits");
    Pointer p = new InputImage(image, image->GetBufferPointer(), static_cast<int>(sizeof(Pixel)));
    p->UnRegister(); // the count starts at one in the constructor
    return p;
  }

  int BytesPerVoxel() const { return width; }
  // Number of voxels along axis 0 (x), 1 (y) or 2 (z).
  std::int64_t Extent(int axis) const { return extent[axis]; }
  const SpacingType& GetSpacing() const { return image->GetSpacing(); }
  void SetSpacing(const SpacingType& spacing) { image->SetSpacing(spacing); }

  // Offset of voxel (x, y, z) from voxel (0, 0, 0) in the buffer.
  std::int64_t Offset(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    return x + y * strideY + z * strideZ;
  }
  std::int64_t StrideY() const { return strideY; }
  std::int64_t StrideZ() const { return strideZ; }

  // The voxel at an offset; the caller has checked the position.
  unsigned int At(std::int64_t offset) const
  {
    switch (width)
    {
    case 1:
      return static_cast<const std::uint8_t*>(origin)[offset];
    case 2:
      return static_cast<const std::uint16_t*>(origin)[offset];
    default:
      return static_cast<const std::uint32_t*>(origin)[offset];
    }
  }
  unsigned int At(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    return At(Offset(x, y, z));
  }
  // Writes a value that fits in 8 bits; the caller has checked the position.
  void Set(std::int64_t offset, std::uint8_t value)
  {
    switch (width)
    {
    case 1:
      static_cast<std::uint8_t*>(origin)[offset] = value;
      break;
    case 2:
      static_cast<std::uint16_t*>(origin)[offset] = value;
      break;
    default:
      static_cast<std::uint32_t*>(origin)[offset] = value;
    }
  }

  // Calls f with a typed pointer to voxel (0, 0, 0): const std::uint8_t*,
  // const std::uint16_t* or const std::uint32_t*, by the voxel width. For
  // scans.
  template <class F>
  decltype(auto) WithVoxels(F f) const
  {
    switch (width)
    {
    case 1:
      return f(static_cast<const std::uint8_t*>(origin));
    case 2:
      return f(static_cast<const std::uint16_t*>(origin));
    default:
      return f(static_cast<const std::uint32_t*>(origin));
    }
  }

  // The same with writable voxels.
  template <class F>
  decltype(auto) WithVoxels(F f)
  {
    switch (width)
    {
    case 1:
      return f(static_cast<std::uint8_t*>(origin));
    case 2:
      return f(static_cast<std::uint16_t*>(origin));
    default:
      return f(static_cast<std::uint32_t*>(origin));
    }
  }

private:
  InputImage(itk::ImageBase<3>* image, void* buffer, int width) : image(image), width(width)
  {
    const auto requested = image->GetRequestedRegion().GetSize();
    const auto first = image->GetBufferedRegion().GetIndex();
    const auto* offsets = image->GetOffsetTable();
    for (int a = 0; a < 3; ++a)
      extent[a] = static_cast<std::int64_t>(requested[a]);
    strideY = static_cast<std::int64_t>(offsets[1]);
    strideZ = static_cast<std::int64_t>(offsets[2]);
    const std::int64_t shift = first[0] + first[1] * strideY + first[2] * strideZ;
    origin = static_cast<char*>(buffer) - shift * width;
  }

  itk::ImageBase<3>::Pointer image; // owns the pixels
  void* origin;                     // address of voxel (0, 0, 0)
  int width;
  std::int64_t extent[3];
  std::int64_t strideY;
  std::int64_t strideZ;
};

using InputImagePointer = InputImage::Pointer;

#endif
