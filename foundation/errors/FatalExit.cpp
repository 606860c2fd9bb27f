#include "foundation/errors/FatalExit.h"

#include <cstdlib>
#include <iostream>

void FatalExit(FatalStream stream, const char* text)
{
  // Progress written so far stays above the message.
  std::cout.flush();
  // One insertion, so that a message is not torn by another thread's output;
  // through the standard streams, so that a redirected stream buffer sees it.
  (stream == FatalStream::Output ? std::cout : std::cerr) << text;
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(1);
}
