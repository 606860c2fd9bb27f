/*
 * Default progress callback that ignores the percentage and returns 0.
 */
#include "reconstructionlib/levels/ProgressCallback.h"

int EmptyCallBackFunction(int)
{
  return 0;
}
