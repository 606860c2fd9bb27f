/*
 * Interns box sizes so that equal sizes share one entry number for the life of the process. Intern
 * first compares against the entry it returned last, then looks the size up in a map, and appends
 * a new entry only when none matches. The deque keeps each stored size in place while the table
 * grows. After every lookup the flat four-ints-per-entry axes array is published again, because
 * growing it may move it.
 */
#include "reconstructionlib/compartment/BoxSizes.h"

#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <new>
#include <vector>

namespace BoxSizes
{
namespace
{
const int zeroAxes[4] = {0, 0, 0, 0};

struct Table
{
  // A deque, so that the references At hands out stay valid while entries are appended.
  std::deque<Vector<int>> sizes;
  std::vector<int> axes;
  std::map<std::vector<int>, std::uint32_t> entryOf; // length, then elements
  std::uint32_t last = 0;

  // Entry 0 makes a default SharedSize readable, and it gives `last`, which starts at 0, an entry
  // to compare against.
  Table()
  {
    Vector<int> zero(3);
    zero.SetZero();
    Add(zero, Key(zero));
  }

  static std::vector<int> Key(const Vector<int>& size)
  {
    std::vector<int> key(static_cast<std::size_t>(size.length) + 1);
    key[0] = size.length;
    for (int i = 1; i <= size.length; ++i)
      key[i] = size[i];
    return key;
  }

  std::uint32_t Add(const Vector<int>& size, std::vector<int> key)
  {
    const auto entry = static_cast<std::uint32_t>(sizes.size());
    sizes.push_back(size);
    axes.push_back(0);
    // Slot 0 is unused and missing axes read 0. For example, a size of length 2 with elements
    // (5,7) adds 0,5,7,0.
    for (int i = 1; i <= 3; ++i)
      axes.push_back(i <= size.length ? size[i] : 0);
    entryOf.emplace(std::move(key), entry);
    return entry;
  }
};

Table& TheTable()
{
  // Never destroyed: boxes may outlive every other static object.
  static Table* table = new Table;
  return *table;
}

bool Equal(const Vector<int>& a, const Vector<int>& b)
{
  if (a.length != b.length)
    return false;
  for (int i = 1; i <= a.length; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}
} // namespace

const int* axes = zeroAxes;

std::uint32_t Intern(const Vector<int>& size)
{
  Table& t = TheTable();
  // Boxes are made in runs of one size.
  if (Equal(t.sizes[t.last], size))
    return t.last;
  try
  {
    std::vector<int> key = Table::Key(size);
    const auto found = t.entryOf.find(key);
    if (found != t.entryOf.end())
      t.last = found->second;
    else
    {
      // Running past this count is reported as running out of memory.
      if (t.sizes.size() >= 0xFFFFFFFEu)
        throw std::bad_alloc();
      t.last = t.Add(size, std::move(key));
    }
  }
  catch (const std::bad_alloc&)
  {
    std::cerr << "Compartment: no memory left for the sizes of " << t.sizes.size()
              << " boxes, quit!" << std::endl;
    std::exit(1);
  }
  // Taken again on every call, because the push_back in Add may have moved the array.
  axes = t.axes.data();
  return t.last;
}

const Vector<int>& At(std::uint32_t entry) { return TheTable().sizes[entry]; }

std::uint32_t Count() { return static_cast<std::uint32_t>(TheTable().sizes.size()); }
} // namespace BoxSizes
