/*
 * A progress callback that ignores its argument and returns 0.
 */
#include "reconstructionlib/ProgressCallback.h"

int EmptyCallBackFunction(int)
{
  return 0;
}
