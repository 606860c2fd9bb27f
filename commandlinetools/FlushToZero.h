#ifndef COMMANDLINETOOLS_FLUSHTOZERO_H
#define COMMANDLINETOOLS_FLUSHTOZERO_H

// Switches the calling thread's floating-point unit to flush-to-zero: a
// result too small for a normal float or double becomes zero. The filter
// runs so on every thread, which keeps denormal arithmetic (slow on most
// processors) out of the solver; the setting is per thread.
void SwitchToFlushToZero();

#endif
