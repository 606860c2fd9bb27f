#ifndef TESTS_SUPPORT_TIFFPAGEEDITS_H
#define TESTS_SUPPORT_TIFFPAGEEDITS_H

// Damage done to a written stack's directories and page chain, the common
// cases of TiffFileEdit.h. False with a reason on failure.
#include <cstdint>
#include <string>

// Sets the one-number entry `tag` of page `page` (counted from 1; 0: every
// page) to value, stored as a LONG when it does not fit the entry's SHORT.
bool SetPageTag(const std::string& path, int page, std::uint16_t tag, std::uint32_t value,
                std::string& error);

// Points the next-page pointer of the last page to page `page` (from 1).
bool PointLastPageTo(const std::string& path, int page, std::string& error);

// Points the page chain of a one-page TIFF back to its only page.
bool LoopFirstPageToItself(const std::string& path, std::string& error);

#endif
