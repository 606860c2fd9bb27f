#ifndef FOUNDATION_MULTIARRAY_H
#define FOUNDATION_MULTIARRAY_H

#include <climits>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "foundation/containers/Array.h"

// Values on a structured grid of any dimension, addressed by a 1-based
// multi-index in column-major order (first index fastest), the voxel order
// of a DataCube. Linear access goes through data[1..total] directly.
template <class T>
class MultiArray
{
public:
  Array<T> data;
  Array<int> dims;
  int nDims;
  int total;

  MultiArray() : nDims(0), total(0) {}

  void Swap(MultiArray<T>& other)
  {
    data.Swap(other.data);
    dims.Swap(other.dims);
    std::swap(nDims, other.nDims);
    std::swap(total, other.total);
  }

  // A one-dimensional grid of n points.
  int Reset(int n)
  {
    nDims = 1;
    dims.Reset(1);
    dims[1] = n;
    total = n;
    data.Reset(n);
    return 0;
  }

  // d must have at least one entry.
  int Reset(const Array<int>& d)
  {
    if (&d == &dims) {
      const Array<int> copy(d);
      return Reset(copy);
    }
    nDims = d.length;
    dims.Reset(nDims);
    for (int k = 1; k <= nDims; ++k)
      dims[k] = d[k];
    // A grid without dimensions has no points, like the default. The count
    // is formed in 64 bits: a grid beyond the int range cannot be held.
    // A negative extent gives a negative count, which the reset refuses.
    long long points = nDims > 0 ? 1 : 0;
    for (int k = 1; k <= nDims && points >= 0; ++k) {
      points *= dims[k];
      if (points > INT_MAX) {
        std::cout << "MultiArray::Reset: Cannot hold a grid of more than " << INT_MAX
                  << " points!" << std::endl;
        std::exit(1);
      }
    }
    total = points < 0 ? -1 : static_cast<int>(points);
    data.Reset(total);
    return 0;
  }

  T& operator[](const Array<int>& idx) { return data[Linear(idx)]; }
  const T& operator[](const Array<int>& idx) const { return data[Linear(idx)]; }

  Array<int> Position(int lin) const
  {
    Array<int> p(nDims);
    for (int k = 1; k < nDims; ++k) {
      p[k] = (lin - 1) % dims[k] + 1;
      lin = (lin - p[k]) / dims[k] + 1;
    }
    if (nDims >= 1)
      p[nDims] = lin;
    return p;
  }

  Array<int> Length() const { return dims; }

  int Set(int i, const T& v) { return data.SetElement(i, v); }

  int SetZero()
  {
    for (int i = 1; i <= total; ++i)
      data.SetElement(i, T(0));
    return 0;
  }

private:
  int Linear(const Array<int>& idx) const
  {
    int lin = idx[nDims];
    for (int k = nDims - 1; k >= 1; --k)
      lin = (lin - 1) * dims[k] + idx[k];
    return lin;
  }
};

#endif
