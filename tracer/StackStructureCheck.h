#ifndef TRACER_STACKSTRUCTURECHECK_H
#define TRACER_STACKSTRUCTURECHECK_H

#include <ostream>

// ITK's TIFF reader trusts the first page: a directory chain that loops never
// ends, pages of another size are read past its buffer or cropped, extra
// samples per pixel or a mix of sample formats are misread, and 32-bit
// integer voxels come back as zeros. Before ITK reads a stack, this walks
// its pages with the system's libtiff (which detects directory loops).
//
// 0 when the stack has the structure the tracer relies on (every page
// reachable without a loop, one width and height, one sample per pixel, one
// sample format and width that is not a 32-bit or wider integer), and also
// when the file is no TIFF file or libtiff cannot open it (ITK then reads or
// refuses it as it can). A pipe is refused: reading it would wait for a
// writer. Otherwise the reason goes to `out` and the result is -1.
int CheckStackStructure(const char* path, std::ostream& out);

#endif
