#ifndef TRACER_STACKSTRUCTURECHECK_H
#define TRACER_STACKSTRUCTURECHECK_H

#include <ostream>

#include "tracer/StackDescription.h"

// ITK's TIFF reader (an older libtiff) trusts the first page: a directory
// chain that loops never ends, pages of another size are read past its
// buffer or cropped, extra samples per pixel or a mix of sample formats are
// misread, 32-bit integer voxels come back as zeros, a page claiming 2^31 rows
// reserves gigabytes, a compression it does not support for the page is
// decoded into noise, a short strip list is read from the file's header, and
// a one-sample page of a colour kind (CIELab) is read past its buffer; a page
// without a photometric interpretation, of an orientation other than 1 or 4
// or of fewer than 8 bits is read through libtiff's colour path as 8-bit
// colour; and how it reads every page is decided from the first. Before ITK
// reads a stack, this walks its pages with the system's libtiff (which
// detects directory loops), with the rules of storage the stack readers share
// (PageStorageFault: every Deflate strip inflated to its end, other
// compressed pages decoded one row at a time) and then the tracer's own.
//
// 0 when the stack has the structure the tracer relies on (every page
// reachable without a loop, one width and height, one sample per pixel of
// photometric interpretation 0 to 3, orientation 1 or 4 and at least 8 bits,
// the first page's sample format, width, interpretation, orientation and
// colour map, 8, 16 or 32 bits but not a 32-bit or wider integer nor a float
// wider than 32 bits, strip lists exactly as long as
// the page's size needs and strips inside the file's voxel bytes, decoding
// tags libtiff uses as stored, uncompressed pages no larger than the file,
// compressed data that decodes without a complaint), and also when the
// file is no TIFF file (ITK then reads or refuses it as it can). A file
// that is not a regular one (a pipe would make the read wait for a writer,
// a folder), a file that cannot be opened (with the system's reason) and a
// TIFF file that libtiff cannot open are refused. Otherwise the reason goes
// to `out` and the result is -1. When given, `found` describes an accepted
// TIFF stack (known false otherwise).
int CheckStackStructure(const char* path, std::ostream& out, StackDescription* found = nullptr);

#endif
