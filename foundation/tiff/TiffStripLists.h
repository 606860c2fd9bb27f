#ifndef FOUNDATION_TIFFSTRIPLISTS_H
#define FOUNDATION_TIFFSTRIPLISTS_H

#include <cstdint>
#include <string>

#include <tiffio.h>

// The strip lists of a page against the strips its rows need. libtiff pads a
// StripOffsets or StripByteCounts list that is too short with zeros and only
// warns, and cuts one that is too long without a word: the missing strips
// are then read from offset 0, the file's header. Both stack readers refuse
// such pages.
struct TiffStripLists
{
  std::uint32_t rows = 0;
  std::uint32_t rowsPerStrip = 0;  // at most rows
  std::uint64_t needed = 0;        // strips the rows need, as libtiff counts them
  // Entries each list holds; `needed` when the page has no such list
  // (libtiff estimates missing byte counts and refuses a page without
  // offsets).
  std::uint64_t offsets = 0;
  std::uint64_t byteCounts = 0;
  // errno of a failed read of the page's directory: the lists are unknown.
  int readError = 0;
};

// The lists of the current page of `tif`, which must be open with strip
// chopping off (mode "rc"): libtiff otherwise cuts a large uncompressed strip
// into smaller ones and counts those.
TiffStripLists StripListsOfCurrentPage(TIFF* tif);
class TiffDirectoryEntries;
// The same from the current page's directory entries, read by the caller.
TiffStripLists StripListsOfCurrentPage(TIFF* tif, const TiffDirectoryEntries& entries);

// Why page `page` (counted from 1) cannot be read as its lists stand, as
// "page 2 lists 6 strip offsets, but its 48 rows in strips of 8 need 6", or
// as "page 2 cannot be read (Input/output error)" when its directory could
// not be read; "" when both lists match its strips.
std::string StripListFault(const TiffStripLists& lists, int page);

#endif
