#ifndef TESTS_SUPPORT_TIFFPAGESWRITER_H
#define TESTS_SUPPORT_TIFFPAGESWRITER_H

// TIFF stacks written directly with the system's libtiff, as other programs
// write them, page by page; hostile stacks are made from them with
// TiffPageEdits.h and TiffFileEdit.h.
#include <string>
#include <vector>

#include "TiffPage.h"

// Writes the pages; `mode` is libtiff's ("wb" big-endian, "w8" BigTIFF).
// False with a reason on failure.
bool WriteTiffPages(const std::string& path, const std::vector<TiffPage>& pages,
                    std::string& error, const char* mode = "w");

#endif
