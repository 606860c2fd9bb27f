/*
 * Reports a numerical routine's fatal error with its text, then ends the process.
 */
#include "diffusion/NumericalError.h"

#include "foundation/errors/FatalExit.h"

void nrerror(const char* text)
{
  FatalLine(FatalStream::Error, "Numerical Recipes run-time error...\n", text,
            "\n...now exiting to system...");
}
