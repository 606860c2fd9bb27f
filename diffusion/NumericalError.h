#ifndef DIFFUSION_NUMERICALERROR_H
#define DIFFUSION_NUMERICALERROR_H

// Fatal error of the numerical routines: writes the three-line report to
// standard error, flushes, and ends the process with status 1 at once
// (no exit handlers run, so any thread may call it while others work).
[[noreturn]] void nrerror(const char* text);

#endif
