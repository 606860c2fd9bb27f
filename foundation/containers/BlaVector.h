#ifndef FOUNDATION_BLAVECTOR_H
#define FOUNDATION_BLAVECTOR_H

#include <cstdlib>
#include <iostream>

#include "foundation/errors/FatalExit.h"

// The vector of the tracer and the morphology loader: a 1-based vector with
// the fields and copy semantics of Array, but a class of its own that never
// grows, with its own reset message and printed form.
namespace bla {

template <class T>
class Vector
{
public:
  T* data;
  int length;
  int capacity;

private:
  // Positions, sizes and spacings (three elements, slot 0 unused) live in the
  // object itself: the tracer holds millions of them, three per compartment.
  static constexpr int InlineSlots = 4;
  T inlineSlots[InlineSlots];

  void ReleaseStorage()
  {
    if (data != inlineSlots)
      delete[] data;
    data = nullptr;
  }

public:

  Vector() : data(nullptr), length(0), capacity(0) { Reset(3); }

  explicit Vector(const int& n) : data(nullptr), length(0), capacity(0) { Reset(n); }

  Vector(const Vector<T>& other) : data(nullptr), length(0), capacity(0)
  {
    Reset(other.length);
    for (int i = 1; i <= length; ++i)
      data[i] = other.data[i];
  }

  ~Vector()
  {
    ReleaseStorage();
    length = 0;
    capacity = 0;
  }

  // Equal lengths keep the target's storage and capacity.
  Vector<T>& operator=(const Vector<T>& other)
  {
    if (this == &other)
      return *this;
    if (length != other.length)
      Reset(other.length);
    for (int i = 1; i <= length; ++i)
      data[i] = other.data[i];
    return *this;
  }

  int Reset(int n)
  {
    if (n < 0) {
      FatalLine(FatalStream::Output, "Vector::Reset: Cannot reset to negative length!");
    }
    ReleaseStorage();
    data = n + 1 <= InlineSlots ? inlineSlots : new T[n + 1];
    length = n;
    capacity = n;
    return 0;
  }

  int SetZero()
  {
    for (int i = 1; i <= length; ++i)
      data[i] = T(0);
    return 0;
  }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }

  // w must be at least as long as this vector.
  Vector<T> operator+(const Vector<T>& w) const
  {
    Vector<T> r(length);
    for (int i = 1; i <= length; ++i)
      r.data[i] = data[i] + w.data[i];
    return r;
  }
};

inline Vector<float> operator*(float s, Vector<float> v)
{
  Vector<float> r(v.length);
  for (int i = 1; i <= v.length; ++i)
    r.data[i] = s * v.data[i];
  return r;
}

template <class T>
struct VectorScalar
{
  typedef T type;
};

// The same product for the other element types; float uses the overload above.
template <class T>
Vector<T> operator*(const typename VectorScalar<T>::type& s, const Vector<T>& v)
{
  Vector<T> r(v.length);
  for (int i = 1; i <= v.length; ++i)
    r.data[i] = s * v.data[i];
  return r;
}

// The length on one line, then every element followed by a blank.
template <class T>
std::ostream& operator<<(std::ostream& os, const Vector<T>& v)
{
  os << v.length << std::endl;
  for (int i = 1; i <= v.length; ++i)
    os << v.data[i] << " ";
  os << std::endl;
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

}  // namespace bla

#endif
