#ifndef RECONSTRUCTIONLIB_COMPARTMENTSHAPE_H
#define RECONSTRUCTIONLIB_COMPARTMENTSHAPE_H

#include <cstdint>
#include <ostream>

#include "foundation/containers/SystemVector.h"
#include "reconstructionlib/compartment/VoxelSource.h"

// What many compartments have in common: the size of the box, the voxel
// source with the spacing the box took from it, the dimension, the level and
// the position in the father. A level's voxel compartments all share one.
struct CompartmentShape
{
  Vector<int> size;
  VoxelSourceHandle source;
  Vector<double> spacing;
  short dim;
  short level;
  short positionInFather;
};

// The shapes of the live compartments, each stored once and named by an
// entry number (four bytes in a compartment instead of two vectors, a
// counted reference and three numbers). An entry holds its source while
// compartments use it, so a compartment keeps its source alive; when the
// last user lets go the entry is cleared and its number reused. Entry 0 is
// the shape of a box not yet made (sizes and spacings 0 on three axes, no
// source, dimension 3), never released. Compartments are made and destroyed
// on one thread. When the table cannot grow, Acquire says so and ends the
// process with status 1, as the handle table does.
namespace CompartmentShapes
{
// Per entry, constant-initialised so usable at any time: axes 1 to 3 of the
// size and of the spacing (four per entry, slot 0 unused; axes a shape
// lacks read 0), the source, and dim, level and positionInFather (four per
// entry, the last unused).
extern const int* sizeAxes;
extern const double* spacingAxes;
extern const VoxelSourcePointer* sources;
extern const short* numbers;
enum Number
{
  Dim = 0,
  Level = 1,
  PositionInFather = 2
};

CompartmentShape Zero();
std::uint32_t Acquire(const CompartmentShape& shape);
// Acquire's quick path without building a shape: the entry last acquired
// when it is in use and is the three-axis shape with these fields (spacings
// compared by their bits), else 0 and nothing acquired.
std::uint32_t AcquireLastIfSame(VoxelSourcePointer source, const Vector<int>& size,
                                const double spacing[3], short dim, short level,
                                short positionInFather);
// Lets go of an entry; never allocates.
void Release(std::uint32_t entry);
// The shape of an entry; valid while the entry is used.
const CompartmentShape& At(std::uint32_t entry);
// Moves a user from one entry to the entry of the shape `change` makes of
// it, and returns that entry.
template <class Change>
std::uint32_t Changed(std::uint32_t entry, Change change)
{
  CompartmentShape shape = At(entry);
  change(shape);
  const std::uint32_t now = Acquire(shape);
  Release(entry);
  return now;
}
// Entries in use besides entry 0.
std::uint32_t Live();
} // namespace CompartmentShapes

// Views of a compartment's shape entry, one per part, sharing the entry in a
// union: plain data with the entry as their only field. Reads look like the
// fields they stand for; a write makes the compartment use the entry of its
// changed shape, never changing another compartment's.
struct SharedSize
{
  std::uint32_t entry;

  int operator[](int i) const
  {
    return i >= 1 && i <= 3 ? CompartmentShapes::sizeAxes[4 * entry + i] : Get()[i];
  }
  int Length() const { return Get().length; }
  const Vector<int>& Get() const { return CompartmentShapes::At(entry).size; }
  operator const Vector<int>&() const { return Get(); }
  SharedSize& operator=(const Vector<int>& size)
  {
    entry = CompartmentShapes::Changed(entry, [&](CompartmentShape& s) { s.size = size; });
    return *this;
  }
};

struct SharedSpacing
{
  std::uint32_t entry;

  double operator[](int i) const
  {
    return i >= 1 && i <= 3 ? CompartmentShapes::spacingAxes[4 * entry + i] : Get()[i];
  }
  int Length() const { return Get().length; }
  const Vector<double>& Get() const { return CompartmentShapes::At(entry).spacing; }
  operator const Vector<double>&() const { return Get(); }
};

// The voxel source (the entry holds the counted reference).
struct SharedSource
{
  std::uint32_t entry;

  VoxelSourcePointer Get() const { return CompartmentShapes::sources[entry]; }
  VoxelSourcePointer operator->() const { return Get(); }
};

inline bool operator==(const SharedSource& a, const VoxelSourceHandle& b)
{
  return a.Get() == RawVoxelSource(b);
}
inline bool operator!=(const SharedSource& a, const VoxelSourceHandle& b) { return !(a == b); }

// dim, level or positionInFather.
template <CompartmentShapes::Number Which>
struct SharedNumber
{
  std::uint32_t entry;

  operator short() const { return CompartmentShapes::numbers[4 * entry + Which]; }
  SharedNumber& operator=(int value)
  {
    entry = CompartmentShapes::Changed(entry,
                                       [&](CompartmentShape& s)
                                       {
                                         short& field = Which == CompartmentShapes::Dim ? s.dim
                                                        : Which == CompartmentShapes::Level
                                                            ? s.level
                                                            : s.positionInFather;
                                         field = static_cast<short>(value);
                                       });
    return *this;
  }
};

inline std::ostream& operator<<(std::ostream& os, const SharedSize& s) { return os << s.Get(); }
inline std::ostream& operator<<(std::ostream& os, const SharedSpacing& s) { return os << s.Get(); }

#endif
