#ifndef TRACER_ITKFIXEDLENGTHTAGS_H
#define TRACER_ITKFIXEDLENGTHTAGS_H

#include <string>

#include <tiffio.h>

// ITK's TIFF reader copies the text tags whose length the TIFF format fixes
// at that length, however long the text libtiff hands out is: a DateTime of
// "2024:01:01" (an 11-byte block) is read 20 bytes long, past its end. Of the
// tags its libtiff keeps as tags of their own (those the reader copies),
// DateTime is the only one of a fixed length that libtiff keeps shorter; it
// drops array tags of a count other than the fixed one.
//
// Why the current page of `tif` (page `page`, counted from 1) holds such a
// tag shorter than its fixed length, as "page 2 holds tag 306 (DateTime) as
// 10 characters, ..."; "" when it holds none.
std::string ShortFixedLengthTag(TIFF* tif, int page);

#endif
