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
//    product is summed in the loop that produces its operand;
//  - the work vectors are allocated once per solve.
// The code is built without floating-point contraction, so a fused loop
// rounds exactly like the separate ones.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "multigrid/DirectSolver.h"
#include "multigrid/RowKernels.h"

namespace {

using rowkernels::RowTimes;
using rowkernels::RowTimesTwo;
using rowkernels::RowTimesWithMagnitude;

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

  explicit Workspace(int n)
  {
    const std::size_t stride = static_cast<std::size_t>(n) + 1;
    block.reset(new (std::nothrow) T[6 * stride]);
    if (!block) {
      std::cout << "BiCGstab: Cannot allocate work vectors of " << n << " elements!" << std::endl;
      std::exit(1);
    }
    T* base = block.get();
    r = base;
    rh = base + stride;
    p = base + 2 * stride;
    v = base + 3 * stride;
    s = base + 4 * stride;
    t = base + 5 * stride;
  }

private:
  std::unique_ptr<T[]> block;
};

// Rows of the matrix as a flat array (row i at rows[i]) and the bandwidth
// ahead of the diagonal: row i reads columns up to i + ahead.
template <class T>
struct System
{
  const Line<T>* rows;
  int n;
  int ahead;
};

template <class T>
int AheadOf(const SparseMatrix<T>& A, int n)
{
  int ahead = 0;
  for (int i = 1; i <= n; ++i) {
    const Line<T>& row = A.rows.data[i];
    for (int k = 1; k <= row.length; ++k)
      ahead = std::max(ahead, row.columns[k] - i);
  }
  return ahead;
}

// Error pass of the start vector: r = b - A x (the residual), rh = r,
// rho = rh . r, and the error with its rounding floor.
template <class T>
void StartPass(const System<T>& A, const T* b, const T* x, T* r, T* rh, T& rho, T& errorSquares,
               double& floorSquares)
{
  T rhoSum = T(0);
  T squares = T(0);
  double floorSum = 0.0;
  for (int i = 1; i <= A.n; ++i) {
    T magnitude;
    const T ri = b[i] - RowTimesWithMagnitude(A.rows[i], x, magnitude);
    r[i] = ri;
    rh[i] = ri;
    rhoSum += ri * ri;
    squares += ri * ri;
    const double f = static_cast<double>(std::fabs(b[i]) + magnitude);
    floorSum += f * f;
  }
  rho = rhoSum;
  errorSquares = squares;
  floorSquares = floorSum;
}

// First search direction: p = r, produced ahead of the rows; v = A p and
// rh . v.
template <class T>
T FirstDirectionPass(const System<T>& A, const T* r, const T* rh, T* p, T* v)
{
  T rhv = T(0);
  int ready = 0;
  for (int i = 1; i <= A.n; ++i) {
    const int need = std::min(A.n, i + A.ahead);
    for (; ready < need; ++ready)
      p[ready + 1] = r[ready + 1];
    const T vi = RowTimes(A.rows[i], p);
    v[i] = vi;
    rhv += rh[i] * vi;
  }
  return rhv;
}

// s = r - alpha v, produced ahead of the rows, with s . s; t = A s with
// t . t and t . s.
template <class T>
void StabilisationPass(const System<T>& A, T alpha, const T* r, const T* v, T* s, T* t, T& ss, T& tt, T& ts)
{
  T ssSum = T(0);
  T ttSum = T(0);
  T tsSum = T(0);
  int ready = 0;
  for (int i = 1; i <= A.n; ++i) {
    const int need = std::min(A.n, i + A.ahead);
    for (; ready < need; ++ready) {
      const int j = ready + 1;
      const T sj = r[j] - alpha * v[j];
      s[j] = sj;
      ssSum += sj * sj;
    }
    const T ti = RowTimes(A.rows[i], s);
    t[i] = ti;
    ttSum += ti * ti;
    tsSum += ti * s[i];
  }
  ss = ssSum;
  tt = ttSum;
  ts = tsSum;
}

// x = (x + alpha p) + omega s; r = s - omega t; returns the next rho = rh . r.
template <class T>
T UpdatePass(int n, T alpha, T omega, const T* p, const T* s, const T* t, const T* rh, T* x, T* r)
{
  T rho = T(0);
  for (int i = 1; i <= n; ++i) {
    x[i] = (x[i] + alpha * p[i]) + omega * s[i];
    const T ri = s[i] - omega * t[i];
    r[i] = ri;
    rho += rh[i] * ri;
  }
  return rho;
}

// p = r + beta (p - omega v), produced ahead of the rows; v = A p with
// rh . v; and the error of x with its rounding floor.
template <class T>
T DirectionAndErrorPass(const System<T>& A, T beta, T omega, const T* r, const T* rh, const T* b, const T* x,
                        T* p, T* v, T& errorSquares, double& floorSquares)
{
  T rhv = T(0);
  T squares = T(0);
  double floorSum = 0.0;
  int ready = 0;
  for (int i = 1; i <= A.n; ++i) {
    const int need = std::min(A.n, i + A.ahead);
    for (; ready < need; ++ready) {
      const int j = ready + 1;
      p[j] = r[j] + beta * (p[j] - omega * v[j]);
    }
    T vi;
    T axi;
    T magnitude;
    const Line<T>& row = A.rows[i];
    {
      const T* a = row.values.first;
      const int* c = row.columns.first;
      T sp = T(0);
      T sx = T(0);
      T mag = T(0);
      for (int k = 0; k < row.length; ++k) {
        sp += a[k] * p[c[k]];
        const T ax = a[k] * x[c[k]];
        sx += ax;
        mag += std::fabs(ax);
      }
      vi = sp;
      axi = sx;
      magnitude = mag;
    }
    v[i] = vi;
    rhv += rh[i] * vi;
    const T res = b[i] - axi;
    squares += res * res;
    const double f = static_cast<double>(std::fabs(b[i]) + magnitude);
    floorSum += f * f;
  }
  errorSquares = squares;
  floorSquares = floorSum;
  return rhv;
}

float FloorOf(double floorSquares)
{
  const float level = FLT_EPSILON * static_cast<float>(std::sqrt(floorSquares));
  return std::isfinite(level) ? level : 0.0f;
}

bool Unusable(float value) { return value == 0.0f || !std::isfinite(value); }

}  // namespace

template <class T>
int DirectSolver<T>::SolveBiCGstab(SparseMatrix<T>& A, MultiVector<T>& b, MultiVector<T>& xv)
{
  const int n = A.rows.total;
  const System<T> system{A.rows.data.data, n, AheadOf(A, n)};
  Workspace<T> w(n);
  T* x = xv.data.data;
  const T* bv = b.data.data;

  T rho;
  T errorSquares;
  double floorSquares;
  StartPass(system, bv, x, w.r, w.rh, rho, errorSquares, floorSquares);
  const float e0 = std::sqrt(errorSquares);
  float e = e0;
  float roundingFloor = FloorOf(floorSquares);
  const double bound = this->tolerance * static_cast<double>(e0);

  // The first direction is formed before the first test, like every later
  // one, and dropped when the loop does not run.
  T rhv = FirstDirectionPass(system, w.r, w.rh, w.p, w.v);
  T alpha = T(0);
  T omega = T(0);
  int steps = 0;
  bool failed = false;
  while (true) {
    if (!std::isfinite(e)) {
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
      std::cout << "1. criterion: BiCGstab steps: " << steps << std::endl;
      return 0;
    }
    if (Unusable(tt) || Unusable(ts / tt)) {
      std::cout << "BiCGstab: breakdown in step " << steps << std::endl;
      failed = true;
      break;
    }
    omega = ts / tt;
    const T rhoNext = UpdatePass(n, alpha, omega, w.p, w.s, w.t, w.rh, x, w.r);
    const T beta = (rhoNext / rho) * (alpha / omega);
    rhv = DirectionAndErrorPass(system, beta, omega, w.r, w.rh, bv, x, w.p, w.v, errorSquares, floorSquares);
    rho = rhoNext;
    e = std::sqrt(errorSquares);
    roundingFloor = FloorOf(floorSquares);
  }
  std::cout << "BiCGstab: error = " << e << ", rel.: " << e / e0 << std::endl;
  std::cout << "BiCGstab steps: " << steps << std::endl;
  return (failed || steps == this->maxSteps) ? 1 : 0;
}

template int DirectSolver<float>::SolveBiCGstab(SparseMatrix<float>&, MultiVector<float>&, MultiVector<float>&);
