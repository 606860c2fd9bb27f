/*
 * Compares the strip lists a page's directory stores against the strip count libtiff computes for
 * its rows, and turns a mismatch into a refusal message. The one-argument form reads the directory
 * at libtiff's current offset itself before doing the same.
 */
#include "foundation/tiff/TiffStripLists.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "foundation/tiff/TiffDirectoryEntries.h"

TiffStripLists StripListsOfCurrentPage(TIFF* tif)
{
  return StripListsOfCurrentPage(tif, TiffDirectoryEntries(tif, TIFFCurrentDirOffset(tif)));
}

TiffStripLists StripListsOfCurrentPage(TIFF* tif, const TiffDirectoryEntries& entries)
{
  TiffStripLists lists;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &lists.rows);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &lists.rowsPerStrip);
  // Clamped so the message never names more rows per strip than the page has.
  lists.rowsPerStrip = std::min(lists.rowsPerStrip, lists.rows);
  lists.needed = TIFFNumberOfStrips(tif);
  lists.readError = entries.ReadError();
  // A missing list is taken as matching, so only a stored list of the wrong length is faulted.
  if (!entries.Count(TIFFTAG_STRIPOFFSETS, lists.offsets))
    lists.offsets = lists.needed;
  if (!entries.Count(TIFFTAG_STRIPBYTECOUNTS, lists.byteCounts))
    lists.byteCounts = lists.needed;
  return lists;
}

std::string StripListFault(const TiffStripLists& lists, int page)
{
  // A page the lists of which are unknown is not taken as sound.
  if (lists.readError != 0)
    return PageReadFault(page, lists.readError);
  const std::uint64_t shorter = std::min(lists.offsets, lists.byteCounts);
  const std::uint64_t longer = std::max(lists.offsets, lists.byteCounts);
  // A list too short is named first: its missing strips are read from the
  // file's header.
  const bool tooShort = shorter < lists.needed;
  // For example, 6 offsets and 7 byte counts against 6 needed give "lists 7 strip byte counts …
  // need only 6"; when both lists are short, the shorter is named.
  if (!tooShort && longer <= lists.needed)
    return "";
  const std::uint64_t listed = tooShort ? shorter : longer;
  std::ostringstream why;
  // When both lists have the same length, the message calls them strip offsets.
  why << "page " << page << " lists " << listed << " "
      << (listed == lists.offsets ? "strip offsets" : "strip byte counts") << ", but its "
      << lists.rows << " rows in strips of " << lists.rowsPerStrip << " need "
      << (tooShort ? "" : "only ") << lists.needed;
  return why.str();
}
