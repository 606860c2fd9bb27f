#ifndef RECONSTRUCTIONLIB_BOXSTART_H
#define RECONSTRUCTIONLIB_BOXSTART_H

#include <ostream>

#include "foundation/containers/SystemVector.h"

// The first voxel of a 3-D compartment box, held in the box itself: three
// ints read and written 1-based like a Vector<int> of length 3
// (start[1] .. start[3]).
class BoxStart
{
public:
  static constexpr int Length = 3;

  int& operator[](int i) { return xyz[i - 1]; }
  int operator[](int i) const { return xyz[i - 1]; }

  // Takes the first three elements; missing ones are 0.
  BoxStart& operator=(const Vector<int>& v)
  {
    for (int i = 1; i <= Length; ++i)
      xyz[i - 1] = i <= v.length ? v[i] : 0;
    return *this;
  }
  Vector<int> ToVector() const
  {
    Vector<int> v(Length);
    for (int i = 1; i <= Length; ++i)
      v[i] = xyz[i - 1];
    return v;
  }
  operator Vector<int>() const { return ToVector(); }

private:
  int xyz[Length] = {0, 0, 0};
};

// Printed as the Vector<int> it stands for.
inline std::ostream& operator<<(std::ostream& os, const BoxStart& s) { return os << s.ToVector(); }

#endif
