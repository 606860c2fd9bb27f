#ifndef FOUNDATION_NUMBEREDFILENAME_H
#define FOUNDATION_NUMBEREDFILENAME_H

#include <string>

// The name of file number `number` of a series, from the caller's pattern:
// the first integer conversion (%d or %i, with optional flags and width, as
// in "plane%03d.ppm") becomes the number and "%%" a percent sign; any other
// '%' stands for itself. The pattern is never used as a printf format, and
// the name has no length limit.
std::string NumberedFileName(const char* pattern, int number);

#endif
