#ifndef TRACER_ITKFIXEDLENGTHTAGS_H
#define TRACER_ITKFIXEDLENGTHTAGS_H

#include <string>

#include <tiffio.h>

// ITK's TIFF reader copies the tags its libtiff keeps as tags of their own
// (not as fields of the page) at the length the TIFF format fixes for them,
// however long the value libtiff hands out is. Of those tags, two are read
// wrongly that way:
// - DateTime, text of 19 characters and a NUL: libtiff keeps shorter text as
//   stored ("2024:01:01" in an 11-byte block), and the reader copies 20
//   bytes, past its end. libtiff drops array tags of another count than the
//   fixed one, so no other such tag is kept shorter.
// - DotRange, a pair of numbers: the reader asks libtiff for one pointer and
//   libtiff writes the pair through two, the second undefined. The reader
//   crashes on any stored DotRange.
//
// Why the current page of `tif` (page `page`, counted from 1) holds such a
// tag, as "page 2 holds tag 306 (DateTime) as 10 characters, ..."; "" when
// it holds none.
std::string ItkFixedLengthTagFault(TIFF* tif, int page);

#endif
