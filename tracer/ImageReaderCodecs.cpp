#include "tracer/ImageReaderCodecs.h"

#include <cstdint>
#include <sstream>

// The TIFF library that ITK ships carries the itk_ prefix on its symbols.
extern "C" int itk_TIFFIsCODECConfigured(std::uint16_t scheme);

std::string ImageReaderCodecFault(TIFF* tif, int page)
{
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_NONE || itk_TIFFIsCODECConfigured(compression) != 0)
    return "";
  std::ostringstream why;
  why << "page " << page << " is compressed with scheme " << compression
      << ", which the image reader cannot decode; save it uncompressed or with LZW, Deflate or "
         "PackBits";
  return why.str();
}
