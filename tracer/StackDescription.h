#ifndef TRACER_STACKDESCRIPTION_H
#define TRACER_STACKDESCRIPTION_H

#include <cstdint>
#include <string>

#include <tiffio.h>

namespace itk
{
class ImageIOBase;
}

// What the structure check found about a TIFF stack's voxels. ITK decides
// some things from the first page and applies them to every page (how many
// pages there are, whether it reads through its colour path, how a palette
// is read): before ITK reads a voxel, its own description of the file must
// agree with this.
struct StackDescription
{
  bool known = false; // false: no TIFF stack the check walked
  std::uint32_t width = 0, height = 0;
  std::uint64_t pages = 0;
  std::uint16_t bitsPerSample = 0, sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
};

// "unsigned 8-bit integer", "32-bit floating point" and so on.
std::string SampleFormatName(std::uint16_t sampleFormat, std::uint16_t bitsPerSample);

// Why ITK's description of the stack (`io` after ReadImageInformation)
// differs from what it delivers for such pages (one component of their own
// type; the 16-bit values of the colour map for palette pages, one component
// for a grey map, three for a colour map), or "".
std::string ItkDisagreement(const itk::ImageIOBase& io, const StackDescription& stack);

#endif
