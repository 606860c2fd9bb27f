#include "diffusion/NumericalError.h"

#include <cstdio>
#include <cstdlib>

void nrerror(const char* text)
{
  // Progress written so far stays readable above the report.
  std::fflush(stdout);
  // One call, so that the report of one thread is not torn by another's.
  std::fprintf(stderr, "Numerical Recipes run-time error...\n%s\n...now exiting to system...\n", text);
  std::fflush(stderr);
  std::_Exit(1);
}
