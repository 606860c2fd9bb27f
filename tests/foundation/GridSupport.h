#ifndef TESTS_FOUNDATION_GRIDSUPPORT_H
#define TESTS_FOUNDATION_GRIDSUPPORT_H

#include <initializer_list>

#include "foundation/containers/MultiVector.h"

// Grid sizes or an index list as a 1-based array.
inline Array<int> Ints(std::initializer_list<int> values)
{
  Array<int> a(static_cast<int>(values.size()));
  int i = 1;
  for (int x : values)
    a[i++] = x;
  return a;
}

// A one-dimensional grid vector holding the given values.
inline MultiVector<float> Flat(std::initializer_list<float> values)
{
  MultiVector<float> v;
  v.Reset(static_cast<int>(values.size()));
  int i = 1;
  for (float x : values)
    v.data[i++] = x;
  return v;
}

#endif
