#include "diffusion/FatalExit.h"

#include <cstdio>
#include <cstdlib>

void FatalExit(FatalStream stream, const char* text)
{
  // One write, so that a message is not torn by another thread's output.
  std::fputs(text, stream == FatalStream::Output ? stdout : stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}
