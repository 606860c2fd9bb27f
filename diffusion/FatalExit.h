#ifndef DIFFUSION_FATALEXIT_H
#define DIFFUSION_FATALEXIT_H

// Ends the process with status 1 after writing `text` (exactly, no line end
// added) to standard output or standard error and flushing both. The exit
// runs no exit handlers or static destructors, so a worker thread may call
// it while other threads still use the process's objects.
enum class FatalStream { Output, Error };
[[noreturn]] void FatalExit(FatalStream stream, const char* text);

#endif
