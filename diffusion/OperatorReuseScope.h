#ifndef DIFFUSION_OPERATORREUSESCOPE_H
#define DIFFUSION_OPERATORREUSESCOPE_H

#include "foundation/linearalgebra/SparseMatrix.h"

// While a scope is open on a thread, the thread keeps the operator of its
// last time step, and the next step on a grid of the same size takes it
// over instead of allocating and placing its rows anew (the block filter
// opens one per thread around its blocks, NLD::execute one around its
// steps). The thread's outermost scope frees that operator and the thread's
// spare matrix slabs when it closes, so nothing of a filter call stays in
// memory after it returns. Scopes nest; each belongs to the thread that
// opened it.
class OperatorReuseScope
{
public:
  OperatorReuseScope();
  ~OperatorReuseScope();
  OperatorReuseScope(const OperatorReuseScope&) = delete;
  OperatorReuseScope& operator=(const OperatorReuseScope&) = delete;

  // This thread's kept operator; empty when there is none. Use it only
  // while a scope is open on the thread: what it holds then is freed when
  // the outermost scope closes.
  static SparseMatrix<float>& Spare();
};

#endif
