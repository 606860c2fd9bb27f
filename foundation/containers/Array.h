#ifndef FOUNDATION_ARRAY_H
#define FOUNDATION_ARRAY_H

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "foundation/errors/FatalExit.h"

// 1-based array with an explicit length and capacity. Element 0 exists but is
// never used; elements 1..length are the contents. Storage is never
// zero-filled (class types are default-constructed); callers that need zeros
// call SetZero. Element access is a plain, unchecked load or store.
template <class T>
class Array
{
public:
  T* data;
  int length;
  int capacity;

  Array() : data(nullptr), length(0), capacity(0) {}

  explicit Array(int n) : data(nullptr), length(0), capacity(0) { Reset(n); }

  Array(const Array<T>& other) : data(nullptr), length(0), capacity(0)
  {
    Reset(other.length);
    for (int i = 1; i <= length; ++i)
      data[i] = other.data[i];
  }

  ~Array()
  {
    delete[] data;
    data = nullptr;
    length = 0;
    capacity = 0;
  }

  // Exchanges contents and storage with other; nothing is copied.
  void Swap(Array<T>& other)
  {
    std::swap(data, other.data);
    std::swap(length, other.length);
    std::swap(capacity, other.capacity);
  }

  // Equal lengths keep the target's storage and capacity; otherwise the
  // target is reset to exactly the source's length.
  Array<T>& operator=(const Array<T>& other)
  {
    if (this == &other)
      return *this;
    if (length != other.length)
      Reset(other.length);
    for (int i = 1; i <= length; ++i)
      data[i] = other.data[i];
    return *this;
  }

  // Fresh storage for n + 1 elements; the old contents are always lost. The
  // new storage is allocated before the old is released, so a failed
  // allocation (std::bad_alloc) leaves the array as it was.
  int Reset(int n)
  {
    if (n < 0) {
      FatalLine(FatalStream::Output, "Array::Reset: Cannot reset to negative length!");
    }
    T* fresh = new T[static_cast<std::size_t>(n) + 1];
    delete[] data;
    data = fresh;
    length = n;
    capacity = n;
    return 0;
  }

  // Grows geometrically by the factor 1.41421 when i exceeds the capacity.
  int SetElement(int i, const T& v)
  {
    if (i > capacity) {
      const int c = static_cast<int>(static_cast<double>(i) * 1.41421);
      T* grown = new T[c + 1];
      for (int k = 1; k <= length; ++k)
        grown[k] = data[k];
      // Stored before the old storage goes, so v may be one of our elements.
      grown[i] = v;
      delete[] data;
      data = grown;
      capacity = c;
      length = i;
      return 0;
    }
    if (i > length)
      length = i;
    data[i] = v;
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
};

#endif
