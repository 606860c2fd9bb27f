/*
 * Walks every strip of the current page by libtiff's offsets and byte counts, comparing each
 * against the header size and the file size, and returns the first strip that falls outside.
 */
#include "foundation/tiff/TiffStripRanges.h"

#include <sstream>

std::string StripRangeFault(TIFF* tif, int page)
{
  const std::uint64_t fileBytes = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  const std::uint64_t headerBytes = TIFFIsBigTIFF(tif) != 0 ? 16 : 8;
  const std::uint32_t strips = TIFFNumberOfStrips(tif);
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, s);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tif, s);
    // An empty strip is skipped, even when its offset is out of range.
    if (bytes == 0)
      continue;
    std::ostringstream why;
    if (offset < headerBytes)
      why << "page " << page << "'s strip " << s + 1 << " starts at byte " << offset
          << ", inside the file's header";
    else if (bytes > fileBytes || offset > fileBytes - bytes)
      why << "page " << page << "'s strip " << s + 1 << " of " << bytes << " bytes at byte "
          << offset << " runs past the end of the file (" << fileBytes << " bytes)";
    else
      continue;
    return why.str();
  }
  return "";
}
