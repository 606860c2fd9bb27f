#ifndef TESTS_SUPPORT_FIXTURESTACKS_H
#define TESTS_SUPPORT_FIXTURESTACKS_H

// The pages several test folders start from.
#include <cstdint>
#include <vector>

#include "TiffPage.h"

// A patterned page of 9 x 7 voxels in strips of 3 rows, without
// NewSubfileType or SampleFormat entries, as a plain writer makes it.
TiffPage PlainPage();

// Three plain pages.
std::vector<TiffPage> PlainStack();

// Four plain patterned pages of 16 x 16 voxels in strips of one row: the
// stack whose strip lists the hostile-file tests rewrite.
std::vector<TiffPage> RowStripStack();

// The stack of the fuzzing reports on hostile stacks: 8 pages of 128 x 48
// voxels with a square of 255 in the middle, in strips of 8 rows (6 strips a
// page); some 50 KB uncompressed.
std::vector<TiffPage> FiftyKilobyteStack(std::uint16_t compression = COMPRESSION_NONE,
                                         std::uint16_t bitsPerSample = 8);

// A hand-laid Deflate page of 20 x 15 voxels holding a cross, in strips of 8
// rows of stored blocks, the last strip padded to 8 rows.
TiffPage SmallDeflatePage();

// Three small Deflate pages.
std::vector<TiffPage> SmallDeflateStack();

// Two hand-laid Deflate pages of 4096 x 4096 voxels, one strip each: the
// largest strips the check inflates whole, into a buffer of their 16 MiB of
// rows a thread.
std::vector<TiffPage> StripsOfSixteenMebibytes();

#endif
