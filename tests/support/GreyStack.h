#ifndef TESTS_SUPPORT_GREYSTACK_H
#define TESTS_SUPPORT_GREYSTACK_H

// An 8-bit stack in memory, as read back from a file, and its pages to
// write again.
#include <cstdint>
#include <string>
#include <vector>

#include "TiffPage.h"

// One vector of width x height voxels a page.
struct GreyStack
{
  std::uint32_t width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> pages;
};

// The pages of an 8-bit grey or palette stack (its stored values); false
// with a reason when libtiff cannot read them.
bool ReadGreyStack(const std::string& path, GreyStack& stack, std::string& error);

// Uncompressed min-is-black pages of one strip holding the stack's voxels,
// without a SampleFormat entry.
std::vector<TiffPage> GreyPages(const GreyStack& stack);

#endif
