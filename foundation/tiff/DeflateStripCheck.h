#ifndef FOUNDATION_DEFLATESTRIPCHECK_H
#define FOUNDATION_DEFLATESTRIPCHECK_H

#include <string>

#include <tiffio.h>

// libtiff 4.5 inflates a whole Deflate strip with libdeflate into exactly the
// bytes its rows need and passes over libdeflate's "insufficient space" and
// an unchecked rest of the stream: a page's last strip that holds all
// RowsPerStrip rows (valid, and common) comes out wrong when it is a stored
// block, and damage past the bytes asked for is never seen. This inflates
// every Deflate strip of a page with libdeflate to the end of its stream
// into a buffer of RowsPerStrip rows: the stream must end there with a
// matching Adler-32 checksum and hold at least the bytes of the rows the
// strip covers. Strips are read with pread from the file's descriptor and
// inflated on OpenMP threads.
//
// Why a strip of the current page of `tif` (page `page`, counted from 1; a
// Deflate page in strips, its strip lists as long as its rows need and its
// strips inside the file) does not inflate so, as "page 2 is damaged: strip
// 3 does not decode (libdeflate: bad data or Adler-32 checksum)"; "" when
// every strip does.
std::string DeflateStripFault(TIFF* tif, int page);

#endif
