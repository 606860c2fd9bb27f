/*
 * Each function loads the file with TiffFileEdit, makes one edit and saves over the same path, so
 * a failed edit leaves the file untouched.
 */
#include "TiffPageEdits.h"

#include <tiffio.h>

#include "TiffFileEdit.h"

bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error)
{
  TiffFileEdit edit(path);
  for (int p = 1; p <= static_cast<int>(edit.Pages()); ++p)
  {
    if (page != 0 && page != p)
      continue;
    // The entry stays SHORT only if it already was SHORT and the value fits 16 bits; a page
    // lacking the tag makes Save fail.
    const bool fitsShort = edit.Type(p, tag) == TIFF_SHORT && value <= 0xFFFF;
    edit.SetValue(p, tag, fitsShort ? TIFF_SHORT : TIFF_LONG, value);
  }
  return edit.Save(path, error);
}

bool PointLastPageTo(const std::string& path, int page, std::string& error)
{
  TiffFileEdit edit(path);
  edit.PointLastPageTo(page);
  return edit.Save(path, error);
}

bool LoopFirstPageToItself(const std::string& path, std::string& error)
{
  // In a one-page file page 1 is also the last page, so its next-page field points to itself.
  return PointLastPageTo(path, 1, error);
}
