/*
 * Hands out index-ranged matrices and three-index tensors whose values sit in one contiguous
 * block, with row and column pointers stepped through it and shifted so indexing starts at the
 * lower bound. The free functions undo the same shifts, so they need the lower bounds used at
 * allocation. Failed size checks and failed allocations end in nrerror.
 */
#include "diffusion/NumericalArrays.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "diffusion/NumericalError.h"

namespace {

// One spare element before the first so that shifting the base by a lower
// bound of 0 or 1 stays inside the allocation.
const long kSpare = 1;

// Elements of a block of `count` values (at least one) plus the spare one;
// 0 when the count is negative or too large to address.
std::size_t BlockLength(long count)
{
  // The limit keeps count plus the spare element addressable; a count of 0 still gets one element,
  // so 0 gives a block of 2 and 3 gives 4.
  if (count < 0 || static_cast<std::uint64_t>(count) > PTRDIFF_MAX / sizeof(double) - kSpare - 1)
    return 0;
  return static_cast<std::size_t>((count == 0 ? 1 : count) + kSpare);
}

template <class T>
T* AllocateShifted(long count, long lower, const char* failure)
{
  const std::size_t n = BlockLength(count);
  T* block = n == 0 ? nullptr : new (std::nothrow) T[n];
  if (block == nullptr)
    nrerror(failure);
  // With lower 1, index 1 lands on block[1]; with lower 0, index 0 lands on block[1].
  return block + kSpare - lower;
}

template <class T>
void FreeShifted(T* shifted, long lower)
{
  delete[] (shifted - kSpare + lower);
}

template <class T>
T** Matrix(long nrl, long nrh, long ncl, long nch)
{
  const long nrow = nrh - nrl + 1;
  const long ncol = nch - ncl + 1;
  T** m = AllocateShifted<T*>(nrow, nrl, "allocation failure 1 in matrix()");
  // An overflowing product becomes -1, which BlockLength turns into 0 and so into nrerror.
  const long values = (nrow > 0 && ncol > 0 && ncol > PTRDIFF_MAX / nrow) ? -1 : nrow * ncol;
  m[nrl] = AllocateShifted<T>(values, ncl, "allocation failure 2 in matrix()");
  // Rows follow each other ncol values apart inside the one block at m[nrl].
  for (long i = nrl + 1; i <= nrh; ++i)
    m[i] = m[i - 1] + ncol;
  return m;
}

template <class T>
void FreeMatrix(T** m, long nrl, long ncl)
{
  FreeShifted(m[nrl], ncl);
  FreeShifted(m, nrl);
}

// Product of positive counts, -1 on overflow or a negative count.
long Product(long a, long b)
{
  if (a < 0 || b < 0)
    return -1;
  if (a > 0 && b > PTRDIFF_MAX / a)
    return -1;
  return a * b;
}

}  // namespace

float** matrix(long nrl, long nrh, long ncl, long nch) { return Matrix<float>(nrl, nrh, ncl, nch); }

double** dmatrix(long nrl, long nrh, long ncl, long nch)
{
  return Matrix<double>(nrl, nrh, ncl, nch);
}

void free_matrix(float** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }

void free_dmatrix(double** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }

float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh)
{
  const long nrow = nrh - nrl + 1;
  const long ncol = nch - ncl + 1;
  const long ndep = ndh - ndl + 1;
  float*** t = AllocateShifted<float**>(nrow, nrl, "allocation failure 1 in f3tensor()");
  t[nrl] = AllocateShifted<float*>(Product(nrow, ncol), ncl, "allocation failure 2 in f3tensor()");
  t[nrl][ncl] = AllocateShifted<float>(Product(Product(nrow, ncol), ndep), ndl,
                                       "allocation failure 3 in f3tensor()");
  for (long j = ncl + 1; j <= nch; ++j)
    t[nrl][j] = t[nrl][j - 1] + ndep;
  for (long i = nrl + 1; i <= nrh; ++i) {
    t[i] = t[i - 1] + ncol;
    // Each row's first column pointer lies ncol * ndep values after the previous row's.
    t[i][ncl] = t[i - 1][ncl] + ncol * ndep;
    for (long j = ncl + 1; j <= nch; ++j)
      t[i][j] = t[i][j - 1] + ndep;
  }
  return t;
}

void free_f3tensor(float*** t, long nrl, long, long ncl, long, long ndl, long)
{
  // Values first, then column pointers, then row pointers: each block is reached through the next.
  FreeShifted(t[nrl][ncl], ndl);
  FreeShifted(t[nrl], ncl);
  FreeShifted(t, nrl);
}

WorkArray::WorkArray(long count) : values(nullptr)
{
  const std::size_t n = BlockLength(count);
  values = n == 0 ? nullptr : new (std::nothrow) float[n]();
  if (values == nullptr)
    nrerror("allocation failure in work array");
}

// Halves until an odd value, 0 or 2: 8 goes to 4, then 2, giving 1; 6 goes to 3, giving 0.
int pow_of_two(int a)
{
  for (;;) {
    if (a % 2 == 1)
      return 0;
    if (a == 0 || a == 2)
      return 1;
    a /= 2;
  }
}
