#ifndef TRACER_STACKSTRUCTURECHECK_H
#define TRACER_STACKSTRUCTURECHECK_H

#include <ostream>

// ITK's TIFF reader (an older libtiff) trusts the first page: a directory
// chain that loops never ends, pages of another size are read past its
// buffer or cropped, extra samples per pixel or a mix of sample formats are
// misread, 32-bit integer voxels come back as zeros, a page claiming 2^31 rows
// reserves gigabytes, a compression it does not support for the page is
// decoded into noise, a short strip list is read from the file's header, and
// a one-sample page of a colour kind (CIELab) is read past its buffer. Before
// ITK reads a stack, this walks its pages with the system's libtiff (which
// detects directory loops). Its work is bounded by the file: it decodes one
// row of each compressed page, nothing more.
//
// 0 when the stack has the structure the tracer relies on (every page
// reachable without a loop, one width and height, one sample per pixel of
// photometric interpretation 0 to 3, one sample format and width that is not
// a 32-bit or wider integer, strip lists exactly as long as the page's size
// needs, uncompressed pages no larger than the file, a compression libtiff
// decodes), and also when the file is no TIFF file (ITK then reads or
// refuses it as it can). A pipe is refused: reading it
// would wait for a writer; so is a TIFF file that libtiff cannot open.
// Otherwise the reason goes to `out` and the result is -1.
int CheckStackStructure(const char* path, std::ostream& out);

#endif
