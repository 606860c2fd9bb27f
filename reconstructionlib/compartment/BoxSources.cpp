/*
 * Keeps a reference-counted table of voxel source and spacing pairs, one entry per distinct pair
 * in use. Acquire reuses the last entry when it matches. Otherwise FindOrAdd scans for a match,
 * reuses the first free entry, or appends one. Release decrements the count and clears the source
 * at zero. The published sources and spacingAxes pointers are refreshed whenever the table may
 * have grown, and each Acquire needs exactly one Release.
 */
#include "reconstructionlib/compartment/BoxSources.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <new>
#include <vector>

namespace BoxSources
{
namespace
{
const VoxelSourcePointer noSource[1] = {nullptr};
const double zeroAxes[4] = {0.0, 0.0, 0.0, 0.0};

struct Entry
{
  VoxelSourceHandle source;
  Vector<double> spacing;
  // Acquires not yet released. Zero marks a free entry. Entry 0 starts at 1 and Release skips it,
  // so it is never free.
  std::uint64_t users;
};

struct Table
{
  std::deque<Entry> entries;
  // Raw pointers kept beside the entries for fast reads; a free entry reads nullptr.
  std::vector<VoxelSourcePointer> sources;
  std::vector<double> axes;
  std::uint32_t live = 0;
  std::uint32_t last = 0;

  Table()
  {
    Vector<double> zero(3);
    zero.SetZero();
    entries.push_back({VoxelSourceHandle(), zero, 1});
    sources.push_back(nullptr);
    axes.insert(axes.end(), zeroAxes, zeroAxes + 4);
  }

  void Fill(std::uint32_t e, const VoxelSourceHandle& source, const Vector<double>& spacing)
  {
    entries[e].source = source;
    entries[e].spacing = spacing;
    entries[e].users = 0;
    sources[e] = RawVoxelSource(source);
    axes[4 * e] = 0.0;
    for (int i = 1; i <= 3; ++i)
      axes[4 * e + i] = i <= spacing.length ? spacing[i] : 0.0;
  }
};

Table& TheTable()
{
  // Never destroyed: boxes may outlive every other static object.
  static Table* table = new Table;
  return *table;
}

// Spacings are shared only when equal to the bit, so that every box reads
// exactly the spacing it was given.
bool Same(const Entry& e, const VoxelSourceHandle& source, const Vector<double>& spacing)
{
  // A free entry never matches, so a released entry is refilled rather than found. Comparing bit
  // by bit makes 0.0 and -0.0 two different spacings.
  if (e.users == 0 || RawVoxelSource(e.source) != RawVoxelSource(source) ||
      e.spacing.length != spacing.length)
    return false;
  for (int i = 1; i <= spacing.length; ++i)
    if (std::memcmp(&e.spacing[i], &spacing[i], sizeof(double)) != 0)
      return false;
  return true;
}

std::uint32_t FindOrAdd(Table& t, const VoxelSourceHandle& source, const Vector<double>& spacing)
{
  // Entry 0 is tried only when the source is null, because its handle is empty.
  if (RawVoxelSource(source) == nullptr && Same(t.entries[0], source, spacing))
    return 0;
  const auto n = static_cast<std::uint32_t>(t.entries.size());
  std::uint32_t unused = n;
  // A linear scan, which remembers the first free entry as it goes.
  for (std::uint32_t e = 1; e < n; ++e)
  {
    if (Same(t.entries[e], source, spacing))
      return e;
    if (t.entries[e].users == 0 && unused == n)
      unused = e;
  }
  if (unused == n)
  {
    if (n == 0xFFFFFFFFu)
      throw std::bad_alloc();
    // Placeholders, which Fill overwrites below.
    t.entries.push_back({VoxelSourceHandle(), Vector<double>(3), 0});
    t.sources.push_back(nullptr);
    t.axes.resize(t.axes.size() + 4);
  }
  t.Fill(unused, source, spacing);
  // Only new or reused entries reach here, so live counts the entries in use besides entry 0.
  ++t.live;
  return unused;
}
} // namespace

const VoxelSourcePointer* sources = noSource;
const double* spacingAxes = zeroAxes;

std::uint32_t Acquire(const VoxelSourceHandle& source, const Vector<double>& spacing)
{
  Table& t = TheTable();
  // Boxes are made in runs from one source.
  std::uint32_t e = t.last;
  // This also fails when the last entry has since been freed.
  if (!Same(t.entries[e], source, spacing))
  {
    try
    {
      e = FindOrAdd(t, source, spacing);
    }
    catch (const std::bad_alloc&)
    {
      std::cerr << "Compartment: no memory left for the voxel sources of " << t.live
                << " boxes, quit!" << std::endl;
      std::exit(1);
    }
    // Republished because the vectors may have reallocated in FindOrAdd.
    sources = t.sources.data();
    spacingAxes = t.axes.data();
    t.last = e;
  }
  ++t.entries[e].users;
  return e;
}

void Release(std::uint32_t entry)
{
  if (entry == 0)
    return;
  Table& t = TheTable();
  Entry& e = t.entries[entry];
  // The spacing stays behind; the zero count alone marks the entry free for FindOrAdd.
  if (--e.users > 0)
    return;
  // Replacing the handle gives up the entry's counted reference to the source.
  e.source = VoxelSourceHandle();
  t.sources[entry] = nullptr;
  --t.live;
}

const Vector<double>& SpacingAt(std::uint32_t entry) { return TheTable().entries[entry].spacing; }

const VoxelSourceHandle& SourceAt(std::uint32_t entry) { return TheTable().entries[entry].source; }

std::uint32_t Live() { return TheTable().live; }
} // namespace BoxSources
