#ifndef FOUNDATION_MULTIVECTOR_H
#define FOUNDATION_MULTIVECTOR_H

#include <cmath>

#include "foundation/containers/MultiArray.h"

// Grid vector of the solvers. Shapes are never compared: operations with two
// operands take their count from the left operand, and the right operand must
// hold at least as many elements. Reductions accumulate in T (single
// precision for float). The products with a sparse matrix live with the
// matrix (SparseMatrix.h).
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

#endif
