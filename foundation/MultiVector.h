#ifndef FOUNDATION_MULTIVECTOR_H
#define FOUNDATION_MULTIVECTOR_H

#include <cmath>

#include "foundation/MultiArray.h"
#include "foundation/SparseMatrix.h"

// Grid vector of the solvers. Shapes are never compared: operations with two
// operands take their count from the left operand, and the right operand must
// hold at least as many elements. Reductions accumulate in T (single
// precision for float).
template <class T>
class MultiVector : public MultiArray<T>
{
public:
  MultiVector() {}

  MultiVector(const MultiVector<T>& other) : MultiArray<T>(other) {}

  ~MultiVector() {}

  // Always fresh storage, even between vectors of the same shape.
  MultiVector<T>& operator=(const MultiVector<T>& s)
  {
    if (this == &s)
      return *this;
    this->Reset(s.dims);
    for (int i = 1; i <= s.total; ++i)
      this->data[i] = s.data[i];
    return *this;
  }

  MultiVector<T> operator+(const MultiVector<T>& w) const
  {
    MultiVector<T> r;
    r.Reset(this->dims);
    for (int i = 1; i <= this->total; ++i)
      r.data[i] = this->data[i] + w.data[i];
    return r;
  }

  MultiVector<T> operator-(const MultiVector<T>& w) const
  {
    MultiVector<T> r;
    r.Reset(this->dims);
    for (int i = 1; i <= this->total; ++i)
      r.data[i] = this->data[i] - w.data[i];
    return r;
  }

  MultiVector<T>& operator+=(const MultiVector<T>& w)
  {
    for (int i = 1; i <= this->total; ++i)
      this->data[i] = w.data[i] + this->data[i];
    return *this;
  }

  MultiVector<T>& operator-=(const MultiVector<T>& w)
  {
    for (int i = 1; i <= this->total; ++i)
      this->data[i] = this->data[i] - w.data[i];
    return *this;
  }

  // Dot product.
  T operator*(const MultiVector<T>& w) const
  {
    T sum = T(0);
    for (int i = 1; i <= this->total; ++i)
      sum += this->data[i] * w.data[i];
    return sum;
  }
};

template <class T>
struct MultiVectorScalar
{
  typedef T type;
};

template <class T>
MultiVector<T> operator*(const typename MultiVectorScalar<T>::type& s, const MultiVector<T>& v)
{
  MultiVector<T> r;
  r.Reset(v.dims);
  for (int i = 1; i <= v.total; ++i)
    r.data[i] = s * v.data[i];
  return r;
}

template <class T>
T Norm(const MultiVector<T>& v)
{
  if (v.total <= 0)
    return T(0);
  T sum = T(0);
  for (int i = 1; i <= v.total; ++i)
    sum += v.data[i] * v.data[i];
  return std::sqrt(sum);
}

// y = A x, y shaped like A's row grid; each row's products are added in
// entry order starting from 0. x must hold A's maxColumn elements.
template <class T>
MultiVector<T> operator*(SparseMatrix<T>& A, const MultiVector<T>& x)
{
  MultiVector<T> y;
  y.Reset(A.rows.dims);
  const T* xv = x.data.data;
  for (int i = 1; i <= A.rows.total; ++i) {
    const Line<T>& row = A.rows.data[i];
    const T* values = row.values.first;
    const int* columns = row.columns.first;
    T sum = T(0);
    for (int k = 0; k < row.length; ++k)
      sum += values[k] * xv[columns[k]];
    y.data[i] = sum;
  }
  return y;
}

// y = x^T A, one-dimensional with A's maxColumn elements. Each row is
// walked with a local index; its cursor is left past its last entry.
template <class T>
MultiVector<T> operator*(const MultiVector<T>& x, SparseMatrix<T>& A)
{
  MultiVector<T> y;
  y.Reset(A.maxColumn);
  y.SetZero();
  for (int i = 1; i <= A.rows.total; ++i) {
    Line<T>& row = A.rows.data[i];
    const T xi = x.data[i];
    for (int k = 1; k <= row.length; ++k) {
      const int c = row.columns[k];
      y.data[c] = row.values[k] * xi + y.data[c];
    }
    row.position = row.length + 1;
  }
  return y;
}

#endif
