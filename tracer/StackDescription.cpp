/*
 * Turns a TIFF sample format into words and checks ITK's header view of a stack against what the
 * structure check recorded. ComponentOf maps the recorded format to the component type ITK
 * delivers for such pages. ItkDisagreement compares dimensions, component count and that type. On
 * any difference it builds one sentence naming both descriptions, and SampleFormatName supplies
 * the format words.
 */
#include "tracer/StackDescription.h"

#include <sstream>

#include <itkImageIOBase.h>

// For example, (SAMPLEFORMAT_UINT, 16) gives "unsigned 16-bit integer", while a format outside the
// three cases, say 5 with 8 bits, gives "8-bit samples of format 5".
std::string SampleFormatName(std::uint16_t sampleFormat, std::uint16_t bitsPerSample)
{
  std::ostringstream text;
  switch (sampleFormat)
  {
  case SAMPLEFORMAT_UINT:
    text << "unsigned " << bitsPerSample << "-bit integer";
    break;
  case SAMPLEFORMAT_INT:
    text << "signed " << bitsPerSample << "-bit integer";
    break;
  case SAMPLEFORMAT_IEEEFP:
    text << bitsPerSample << "-bit floating point";
    break;
  default:
    text << bitsPerSample << "-bit samples of format " << sampleFormat;
  }
  return text.str();
}

namespace
{
using Component = itk::IOComponentEnum;

// The component type ITK delivers for one-sample pages of this format;
// UNKNOWNCOMPONENTTYPE where it delivers none faithfully.
Component ComponentOf(const StackDescription& stack)
{
  // Palette pages are checked as USHORT whatever their bit depth, because the colour map's 16-bit
  // values are what ITK delivers.
  if (stack.photometric == PHOTOMETRIC_PALETTE)
    return Component::USHORT;
  const int bits = stack.bitsPerSample;
  switch (stack.sampleFormat)
  {
  case SAMPLEFORMAT_UINT:
    // Only 8 and 16 bits map here, so 32-bit integer stacks always yield UNKNOWNCOMPONENTTYPE and
    // thus a disagreement.
    return bits == 8 ? Component::UCHAR : bits == 16 ? Component::USHORT : Component::UNKNOWNCOMPONENTTYPE;
  case SAMPLEFORMAT_INT:
    return bits == 8 ? Component::CHAR : bits == 16 ? Component::SHORT : Component::UNKNOWNCOMPONENTTYPE;
  case SAMPLEFORMAT_IEEEFP:
    return bits == 32 ? Component::FLOAT : Component::UNKNOWNCOMPONENTTYPE;
  default:
    return Component::UNKNOWNCOMPONENTTYPE;
  }
}
} // namespace

std::string ItkDisagreement(const itk::ImageIOBase& io, const StackDescription& stack)
{
  const unsigned dimensions = io.GetNumberOfDimensions();
  // A missing x counts as 0, and a missing y or z as 1. A 2-D description of a one-page stack
  // therefore still matches, since z = 1 = pages.
  const std::uint64_t x = dimensions > 0 ? io.GetDimensions(0) : 0;
  const std::uint64_t y = dimensions > 1 ? io.GetDimensions(1) : 1;
  const std::uint64_t z = dimensions > 2 ? io.GetDimensions(2) : 1;
  const unsigned components = io.GetNumberOfComponents();
  const bool palette = stack.photometric == PHOTOMETRIC_PALETTE;
  // A palette page with a colour map comes back as three components and one with a grey map as
  // one; other pages must be one component.
  const bool componentsAgree = components == 1 || (palette && components == 3);
  const Component expected = ComponentOf(stack);
  // An UNKNOWNCOMPONENTTYPE expectation is refused even if ITK also reports UNKNOWNCOMPONENTTYPE,
  // so two unknowns never count as agreement.
  if (dimensions <= 3 && x == stack.width && y == stack.height && z == stack.pages &&
      componentsAgree && expected != Component::UNKNOWNCOMPONENTTYPE &&
      io.GetComponentType() == expected)
    return "";
  std::ostringstream why;
  why << "the image reader describes it as " << x << " x " << y << " x " << z << " voxels of "
      << components << (components == 1 ? " component" : " components") << " of type "
      << itk::ImageIOBase::GetComponentTypeAsString(io.GetComponentType()) << ", but it holds "
      << stack.pages << (stack.pages == 1 ? " page" : " pages") << " of " << stack.width << " x "
      << stack.height << " voxels of one "
      << SampleFormatName(stack.sampleFormat, stack.bitsPerSample)
      << (palette ? " palette index" : " sample");
  return why.str();
}
