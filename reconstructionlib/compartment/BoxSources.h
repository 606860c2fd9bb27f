#ifndef RECONSTRUCTIONLIB_BOXSOURCES_H
#define RECONSTRUCTIONLIB_BOXSOURCES_H

#include <cstdint>
#include <ostream>

#include "foundation/SystemVector.h"
#include "reconstructionlib/compartment/VoxelSource.h"

// The voxel sources of the live boxes, each with the spacing its boxes
// took from it: all compartments of a run share one source and one spacing,
// so a box names the pair by entry number. An entry holds a counted
// reference to its source while boxes use it (a box keeps its source alive,
// as a reference of its own would); when the last box lets go, the entry is
// cleared and its number reused. Entry 0 is "no source" with the spacing of
// length 3 with all axes 0, never released. Boxes are made and destroyed on
// one thread. When the table cannot grow, Acquire says so and ends the
// process with status 1.
namespace BoxSources
{
// Per entry: the source, and axes 1 to 3 of the spacing (four doubles per
// entry, slot 0 unused); constant-initialised, so usable at any time.
extern const VoxelSourcePointer* sources;
extern const double* spacingAxes;

std::uint32_t Acquire(const VoxelSourceHandle& source, const Vector<double>& spacing);
// Lets go of an entry; never allocates.
void Release(std::uint32_t entry);
// The spacing of an entry as a Vector<double>; valid while the entry is used.
const Vector<double>& SpacingAt(std::uint32_t entry);
const VoxelSourceHandle& SourceAt(std::uint32_t entry);
// Entries in use besides entry 0.
std::uint32_t Live();
} // namespace BoxSources

// A box's voxel source and its spacing: two views of one entry, so that a
// box spends four bytes on both. Plain data, to share a union.
struct SharedSource
{
  std::uint32_t entry;

  VoxelSourcePointer Get() const { return BoxSources::sources[entry]; }
  VoxelSourcePointer operator->() const { return Get(); }
};

inline bool operator==(const SharedSource& a, const VoxelSourceHandle& b)
{
  return a.Get() == RawVoxelSource(b);
}
inline bool operator!=(const SharedSource& a, const VoxelSourceHandle& b) { return !(a == b); }

struct SharedSpacing
{
  std::uint32_t entry;

  double operator[](int i) const
  {
    return i >= 1 && i <= 3 ? BoxSources::spacingAxes[4 * entry + i]
                            : BoxSources::SpacingAt(entry)[i];
  }
  int Length() const { return BoxSources::SpacingAt(entry).length; }
  const Vector<double>& Get() const { return BoxSources::SpacingAt(entry); }
  operator const Vector<double>&() const { return Get(); }
};

inline std::ostream& operator<<(std::ostream& os, const SharedSpacing& s) { return os << s.Get(); }

#endif
