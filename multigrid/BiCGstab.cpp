// SolveBiCGstab: unpreconditioned BiCGstab, the filter's inner loop.
//
// Every scalar and every element is computed with the operations, the
// precision and the order of the plain method (vector expressions formed
// one after the other, dot products summed in index order, the error
// recomputed as || b - A x ||), so the iterates carry the same bits. What
// differs is only how the work is laid out:
//  - two matrix passes per iteration: t = A s, and v = A p together with
//    A x for the error of the iterate just formed (the error of step k is
//    computed with the search direction of step k + 1, which is discarded
//    when the error stops the loop);
//  - the vector updates that produce s and p run inside those matrix
//    passes, a bandwidth ahead of the row being multiplied, and every dot
//    product is summed in the loop that produces its operand; the start
//    error's pass runs the same way ahead of the first direction's;
//  - rows are read through RowPatterns (shared column-offset patterns,
//    four or eight rows in lockstep) and the work vectors are allocated once per
//    solve.
// The code is built without floating-point contraction, so a fused loop
// rounds exactly like the separate ones.
//
// The error of the start vector can be handed to the caller before the first
// step (startCheck). The error and rounding floor of the returned x are kept for the caller
// (LastErrorOfSolution), which then need not walk the matrix for them again.
//
// Beyond the plain method: a breakdown (zero or non-finite rho, r^ . v,
// t . t or omega) ends the solve with the last complete iterate and result
// 1; a non-finite error ends it with the iterate before, the last whose
// error was finite (each step writes its iterate beside the one it starts
// from, so that one is still there); and the loop stops once the error is
// at the rounding floor of single precision.

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <utility>

#include "foundation/errors/FatalExit.h"
#include "multigrid/DirectSolver.h"
#include "multigrid/RowKernels.h"
#include "multigrid/RowPatterns.h"

namespace {

// Work vectors of one solve, 1-based, in one allocation.
template <class T>
class Workspace
{
public:
  T* r;
  T* rh;
  T* p;
  T* v;
  T* s;
  T* t;
  T* x;  // the iterate that is not in the caller's vector

  explicit Workspace(int n)
  {
    const std::size_t stride = static_cast<std::size_t>(n) + 1;
    block.reset(new (std::nothrow) T[7 * stride]);
    if (!block) {
      FatalLine(FatalStream::Output, "BiCGstab: Cannot allocate work vectors of ", n, " elements!");
    }
    T* base = block.get();
    r = base;
    rh = base + stride;
    p = base + 2 * stride;
    v = base + 3 * stride;
    s = base + 4 * stride;
    t = base + 5 * stride;
    x = base + 6 * stride;
  }

private:
  std::unique_ptr<T[]> block;
};

// The error pass of the start vector and the first search direction in one
// walk of the rows: r = b - A x (the residual), rh = r, rho = rh . r and the
// error with its rounding floor, rows in order; p = r; v = A p and rh . v,
// rows in order, a bandwidth behind (row i of A p needs r up to i + ahead,
// so the start pass runs that far ahead, and the rows are still in cache
// when the second product reads them).
template <class T>
class StartAndFirstDirection
{
public:
  T rho = T(0);
  T errorSquares = T(0);
  double floorSquares = 0.0;
  T rhv = T(0);

  StartAndFirstDirection(const RowPatterns<T>& rows, const T* b, const T* x, T* r, T* rh, T* p, T* v)
  {
    const T* const start[1] = {x};
    auto startRow = [&](int i, const T* ax, T magnitude) {
      const T ri = b[i] - ax[0];
      r[i] = ri;
      rh[i] = ri;
      rho += ri * ri;
      errorSquares += ri * ri;
      const double f = static_cast<double>(std::fabs(b[i]) + magnitude);
      floorSquares += f * f;
    };
    int started = 1;  // first row the start pass has not done
    const T* const direction[1] = {p};
    MatrixPass<T, 1, false>(
        rows, direction,
        [&](int j) {
          while (started <= j)
            started = MultiplyGroup<T, 1, true>(rows, started, start, startRow);
          p[j] = r[j];
        },
        [&](int i, const T* ap, T) {
          v[i] = ap[0];
          rhv += rh[i] * ap[0];
        });
  }
};

// s = r - alpha v, produced ahead of the rows, with s . s; t = A s with
// t . t and t . s.
template <class T>
void StabilisationPass(const RowPatterns<T>& rows, T alpha, const T* r, const T* v, T* s, T* t, T& ss, T& tt,
                       T& ts)
{
  T ssSum = T(0);
  T ttSum = T(0);
  T tsSum = T(0);
  const T* const vectors[1] = {s};
  MatrixPass<T, 1, false>(
      rows, vectors,
      [&](int j) {
        const T sj = r[j] - alpha * v[j];
        s[j] = sj;
        ssSum += sj * sj;
      },
      [&](int i, const T* as, T) {
        const T ti = as[0];
        t[i] = ti;
        ttSum += ti * ti;
        tsSum += ti * s[i];
      });
  ss = ssSum;
  tt = ttSum;
  ts = tsSum;
}

// next = (x + alpha p) + omega s; r = s - omega t; returns the next
// rho = rh . r.
template <class T>
T UpdatePass(int n, T alpha, T omega, const T* p, const T* s, const T* t, const T* rh, const T* x,
             T* next, T* r)
{
  T rho = T(0);
  for (int i = 1; i <= n; ++i) {
    next[i] = (x[i] + alpha * p[i]) + omega * s[i];
    const T ri = s[i] - omega * t[i];
    r[i] = ri;
    rho += rh[i] * ri;
  }
  return rho;
}

// p = r + beta (p - omega v), produced ahead of the rows; v = A p with
// rh . v; and, in the same walk of the rows, the error of x with its
// rounding floor.
template <class T>
T DirectionAndErrorPass(const RowPatterns<T>& rows, T beta, T omega, const T* r, const T* rh, const T* b,
                        const T* x, T* p, T* v, T& errorSquares, double& floorSquares)
{
  T rhv = T(0);
  T squares = T(0);
  double floorSum = 0.0;
  const T* const vectors[2] = {p, x};
  MatrixPass<T, 2, true>(
      rows, vectors, [&](int j) { p[j] = r[j] + beta * (p[j] - omega * v[j]); },
      [&](int i, const T* products, T magnitude) {
        v[i] = products[0];
        rhv += rh[i] * products[0];
        const T res = b[i] - products[1];
        squares += res * res;
        const double f = static_cast<double>(std::fabs(b[i]) + magnitude);
        floorSum += f * f;
      });
  errorSquares = squares;
  floorSquares = floorSum;
  return rhv;
}

bool Unusable(float value) { return value == 0.0f || !std::isfinite(value); }

}  // namespace

template <class T>
int DirectSolver<T>::SolveBiCGstab(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& xv)
{
  lastSolveFailed = false;
  lastErrorKnown = false;
  const int n = A.rows.total;
  Workspace<T> w(n);
  // x is the current iterate, the other buffer holds the one before.
  T* x = xv.data.data;
  T* before = w.x;
  const T* bv = b.data.data;
  // The caller's vector receives the iterate that the solve returns.
  auto giveBack = [&]() {
    if (x != xv.data.data)
      for (int i = 1; i <= n; ++i)
        xv.data.data[i] = x[i];
  };

  const RowPatterns<T> system(A);
  // The first direction is formed with the start error, before the first
  // test, like every later one, and dropped when the loop does not run.
  const StartAndFirstDirection<T> start(system, bv, x, w.r, w.rh, w.p, w.v);
  T rho = start.rho;
  T errorSquares = start.errorSquares;
  double floorSquares = start.floorSquares;
  const float e0 = std::sqrt(errorSquares);
  float e = e0;
  float roundingFloor = rowkernels::RoundingFloor(floorSquares, system.longest);
  const double bound = this->tolerance * static_cast<double>(e0);
  if (startCheck && !startCheck(e0, roundingFloor))
    return 0;

  T rhv = start.rhv;
  T alpha = T(0);
  T omega = T(0);
  int steps = 0;
  bool failed = false;
  while (true) {
    if (!std::isfinite(e)) {
      // Back to the iterate whose error was finite (the start vector itself
      // when its error was not).
      if (steps > 0)
        std::swap(x, before);
      failed = true;
      break;
    }
    if (!(e > 1e-10f) || !(static_cast<double>(e) > bound) || e <= roundingFloor)
      break;
    ++steps;
    if (steps >= this->maxSteps)
      break;
    if (Unusable(rho) || Unusable(rhv) || Unusable(rho / rhv)) {
      std::cout << "BiCGstab: breakdown in step " << steps << std::endl;
      failed = true;
      break;
    }
    alpha = rho / rhv;
    T ss;
    T tt;
    T ts;
    StabilisationPass(system, alpha, w.r, w.v, w.s, w.t, ss, tt, ts);
    if (n > 0 && std::sqrt(ss) < 1e-10f) {
      for (int i = 1; i <= n; ++i)
        x[i] = x[i] + alpha * w.p[i];
      giveBack();
      std::cout << "1. criterion: BiCGstab steps: " << steps << std::endl;
      return 0;
    }
    if (Unusable(tt) || Unusable(ts / tt)) {
      std::cout << "BiCGstab: breakdown in step " << steps << std::endl;
      failed = true;
      break;
    }
    omega = ts / tt;
    const T rhoNext = UpdatePass(n, alpha, omega, w.p, w.s, w.t, w.rh, x, before, w.r);
    std::swap(x, before);
    const T beta = (rhoNext / rho) * (alpha / omega);
    rhv = DirectionAndErrorPass(system, beta, omega, w.r, w.rh, bv, x, w.p, w.v, errorSquares, floorSquares);
    rho = rhoNext;
    e = std::sqrt(errorSquares);
    roundingFloor = rowkernels::RoundingFloor(floorSquares, system.longest);
  }
  giveBack();
  std::cout << "BiCGstab: error = " << e << ", rel.: " << e / e0 << std::endl;
  std::cout << "BiCGstab steps: " << steps << std::endl;
  if (failed)
    return Failed();
  // x has not changed since its error was formed.
  lastErrorKnown = true;
  lastError = e;
  lastFloor = roundingFloor;
  return steps == this->maxSteps ? 1 : 0;
}

template int DirectSolver<float>::SolveBiCGstab(SparseMatrix<float>&, MultiVector<float>&, MultiVector<float>&);
