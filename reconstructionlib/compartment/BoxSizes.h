#ifndef RECONSTRUCTIONLIB_BOXSIZES_H
#define RECONSTRUCTIONLIB_BOXSIZES_H

#include <cstdint>
#include <ostream>

#include "foundation/SystemVector.h"

// The distinct box sizes of the process, each stored once: compartments take
// few distinct sizes (every voxel compartment is 1 x 1 x 1), so a box names
// its size by entry number. Entries are never changed or removed; entry 0 is
// the size of length 3 with all axes 0. When the table cannot grow, Intern
// says so and ends the process with status 1, as the handle table does.
namespace BoxSizes
{
// Axes 1 to 3 of every entry, four ints per entry (slot 0 unused, axes an
// entry lacks read 0); constant-initialised, so usable at any time.
extern const int* axes;

std::uint32_t Intern(const Vector<int>& size);
// The entry as the Vector<int> it was interned from; the reference stays
// valid for the life of the process.
const Vector<int>& At(std::uint32_t entry);
std::uint32_t Count();
} // namespace BoxSizes

// A box's size: a Vector<int> shared with every box of equal size. Reads
// look like the vector's; an assignment interns the new size and changes no
// other box.
class SharedSize
{
public:
  int operator[](int i) const
  {
    return i >= 1 && i <= 3 ? BoxSizes::axes[4 * entry + i] : BoxSizes::At(entry)[i];
  }
  int Length() const { return BoxSizes::At(entry).length; }
  const Vector<int>& Get() const { return BoxSizes::At(entry); }
  operator const Vector<int>&() const { return Get(); }
  SharedSize& operator=(const Vector<int>& size)
  {
    entry = BoxSizes::Intern(size);
    return *this;
  }
  std::uint32_t Entry() const { return entry; }

private:
  std::uint32_t entry = 0;
};

inline std::ostream& operator<<(std::ostream& os, const SharedSize& s) { return os << s.Get(); }

#endif
