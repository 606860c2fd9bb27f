#ifndef TESTS_SUPPORT_TIFFPAGEROWS_H
#define TESTS_SUPPORT_TIFFPAGEROWS_H

// The stored rows of a page's voxels, as both stack writers take them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TiffPage.h"

// Bytes of one row of the page.
std::size_t RowBytes(const TiffPage& page);

// Fills `row` (RowBytes long) with row y of the page at index z.
void FillRow(std::vector<unsigned char>& row, const TiffPage& page, std::uint32_t y,
             std::uint32_t z);

// Every stored byte of the pages, page by page and row by row.
std::vector<unsigned char> StackBytes(const std::vector<TiffPage>& pages);

#endif
