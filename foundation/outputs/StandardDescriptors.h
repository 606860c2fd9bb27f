#ifndef FOUNDATION_STANDARDDESCRIPTORS_H
#define FOUNDATION_STANDARDDESCRIPTORS_H

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes one of them and gets what is
// read from standard input or written to standard output or error. Called
// first thing in main(), before anything is opened.
void OpenStandardDescriptors();

#endif
