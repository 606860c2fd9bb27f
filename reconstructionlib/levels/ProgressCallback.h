#ifndef RECONSTRUCTIONLIB_PROGRESSCALLBACK_H
#define RECONSTRUCTIONLIB_PROGRESSCALLBACK_H

// Progress callback of the list operations: called with the percentage done
// (0 to 100); its result is ignored.
typedef int (*ProgressCallback)(int);

// The callback of objects created without one: does nothing.
int EmptyCallBackFunction(int percentage);

#endif
