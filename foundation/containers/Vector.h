#ifndef FOUNDATION_VECTOR_H
#define FOUNDATION_VECTOR_H

#ifdef NEURO_BLA_VECTOR
#error "foundation/containers/Vector.h is not used in the bla::Vector build; include foundation/containers/SystemVector.h"
#endif

#include <ostream>

#include "foundation/containers/Array.h"

// Array with a default length of 3 (a position, size or spacing of three
// axes), element-wise arithmetic and a printed form.
template <class T>
class Vector : public Array<T>
{
public:
  Vector() : Array<T>(3) {}

  explicit Vector(const int& n) : Array<T>() { this->Reset(n); }

  Vector(const Vector<T>& other) : Array<T>(other) {}

  Vector<T>& operator=(const Vector<T>& other)
  {
    Array<T>::operator=(other);
    return *this;
  }

  // w must be at least as long as this vector.
  Vector<T> operator+(const Vector<T>& w) const
  {
    Vector<T> r(this->length);
    for (int i = 1; i <= this->length; ++i)
      r.data[i] = this->data[i] + w.data[i];
    return r;
  }
};

// The scalar's type follows the vector's, so 2 * v works for every T.
template <class T>
struct VectorScalar
{
  typedef T type;
};

template <class T>
Vector<T> operator*(const typename VectorScalar<T>::type& s, const Vector<T>& v)
{
  Vector<T> r(v.length);
  for (int i = 1; i <= v.length; ++i)
    r.data[i] = s * v.data[i];
  return r;
}

template <class T>
std::ostream& operator<<(std::ostream& os, const Vector<T>& v)
{
  for (int i = 1; i <= v.length; ++i)
    os << i << ":" << v.data[i] << std::endl;
  return os;
}

// Physical position of a voxel index: spacing times index on up to three
// axes. Elements past the shorter operand are 0.
inline Vector<double> ComponentMultiply(const Vector<double>& a, const Vector<int>& b)
{
  Vector<double> r;
  r.SetZero();
  int n = a.length < b.length ? a.length : b.length;
  if (n > 3)
    n = 3;
  for (int i = 1; i <= n; ++i)
    r.data[i] = static_cast<double>(b.data[i]) * a.data[i];
  return r;
}

#endif
