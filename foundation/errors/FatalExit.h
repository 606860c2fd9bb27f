#ifndef FOUNDATION_FATALEXIT_H
#define FOUNDATION_FATALEXIT_H

#include <sstream>

// Ends the process with status 1 after writing `text` (exactly, no line end
// added) to standard output or standard error and flushing both. The exit
// runs no exit handlers or static destructors, so a worker thread may call
// it while other threads still use the process's objects.
enum class FatalStream { Output, Error };
[[noreturn]] void FatalExit(FatalStream stream, const char* text);

// The same for a message line composed of streamable parts; the line end is
// added.
template <typename... Parts>
[[noreturn]] void FatalLine(FatalStream stream, const Parts&... parts)
{
  std::ostringstream text;
  (text << ... << parts);
  text << '\n';
  FatalExit(stream, text.str().c_str());
}

#endif
