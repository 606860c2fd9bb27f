#include "diffusion/OperatorReuseScope.h"

#include "foundation/memory/SpareSlab.h"

namespace
{
thread_local int openScopes = 0;
} // namespace

OperatorReuseScope::OperatorReuseScope()
{
  ++openScopes;
}

OperatorReuseScope::~OperatorReuseScope()
{
  if (--openScopes > 0)
    return;
  // The operator's slabs go to the thread's spare slabs as it goes; those
  // are freed after it.
  SparseMatrix<float>().Swap(Spare());
  SpareSlab<float>::Release();
  SpareSlab<int>::Release();
}

SparseMatrix<float>& OperatorReuseScope::Spare()
{
  // The slab holders are made first, so they outlive the spare at the
  // thread's end (a thread's objects go in the reverse order of their
  // making) and can take its slabs back.
  thread_local const bool holdersFirst =
      (SpareSlab<float>::Ready(), SpareSlab<int>::Ready(), true);
  (void)holdersFirst;
  thread_local SparseMatrix<float> spare;
  return spare;
}
