#ifndef TRACER_IMAGEREADERCODECS_H
#define TRACER_IMAGEREADERCODECS_H

#include <string>

#include <tiffio.h>

// Why the image reader could not decode the current page (`page`, counted
// from 1), or "": ITK ships a TIFF library of its own with fewer decoders
// than the system's (no LZMA, no ZSTD, no old-style JPEG), and a stack the
// check passes must be one it can read.
std::string ImageReaderCodecFault(TIFF* tif, int page);

#endif
