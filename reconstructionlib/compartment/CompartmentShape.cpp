/*
 * Stores each distinct compartment shape once, under an entry number with a count of its users.
 * Acquire finds a shape by a byte key built from its fields, adds an entry when none matches and
 * counts a user. Release drops a user and, at zero, puts the entry on a free list for Add to
 * reuse. Besides the entries, the table keeps flat arrays with four ints, four doubles, one source
 * and four shorts per entry. The exported pointers point into these arrays, and Acquire re-points
 * them after a lookup because the vectors may reallocate.
 */
#include "reconstructionlib/compartment/CompartmentShape.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace CompartmentShapes
{
namespace
{
// These arrays are what the exported pointers show before the table exists: entry 0 with zero
// axes, no source and dimension 3.
const int zeroInts[4] = {0, 0, 0, 0};
const double zeroDoubles[4] = {0.0, 0.0, 0.0, 0.0};
const VoxelSourcePointer noSource[1] = {nullptr};
const short zeroShapeNumbers[4] = {3, 0, 0, 0};
constexpr std::uint32_t NoEntry = 0xFFFFFFFFu;

// users counts the compartments holding the entry; nextFree links freed entries into a list headed
// by Table::firstFree and ended by NoEntry.
struct Entry
{
  CompartmentShape shape;
  std::string key;
  std::uint64_t users;
  std::uint32_t nextFree;
};

template <class T>
void AppendBytes(std::string& key, const T& value)
{
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Equal keys for equal shapes: spacings compare by their bits, so that every
// compartment reads exactly the spacing it was given.
std::string Key(const CompartmentShape& s)
{
  std::string key;
  // Each vector's length comes before its elements, so shapes with different axis counts never
  // share a key. The source enters as its raw pointer, so equal keys need the very same source.
  AppendBytes(key, s.size.length);
  for (int i = 1; i <= s.size.length; ++i)
    AppendBytes(key, s.size[i]);
  AppendBytes(key, RawVoxelSource(s.source));
  AppendBytes(key, s.spacing.length);
  for (int i = 1; i <= s.spacing.length; ++i)
    AppendBytes(key, s.spacing[i]);
  AppendBytes(key, s.dim);
  AppendBytes(key, s.level);
  AppendBytes(key, s.positionInFather);
  return key;
}

// Compares the same fields as Key, spacings by their bytes, without building a key.
bool Same(const CompartmentShape& a, const CompartmentShape& b)
{
  if (a.size.length != b.size.length || a.spacing.length != b.spacing.length ||
      RawVoxelSource(a.source) != RawVoxelSource(b.source) || a.dim != b.dim ||
      a.level != b.level || a.positionInFather != b.positionInFather)
    return false;
  for (int i = 1; i <= a.size.length; ++i)
    if (a.size[i] != b.size[i])
      return false;
  for (int i = 1; i <= a.spacing.length; ++i)
    if (std::memcmp(&a.spacing[i], &b.spacing[i], sizeof(double)) != 0)
      return false;
  return true;
}

// The deque keeps Entry references in place while entries are added. last is the entry Acquire
// returned most recently; live counts the entries in use besides entry 0.
struct Table
{
  std::deque<Entry> entries;
  std::vector<int> sizeAxes;
  std::vector<double> spacingAxes;
  std::vector<VoxelSourcePointer> sources;
  std::vector<short> numbers;
  std::unordered_map<std::string, std::uint32_t> entryOf;
  std::uint32_t firstFree = NoEntry;
  std::uint32_t last = 0;
  std::uint32_t live = 0;

  Table()
  {
    // Entry 0 starts with one user, so Acquire's quick path can match it while last is 0.
    entries.push_back({Zero(), Key(Zero()), 1, NoEntry});
    sizeAxes.assign(zeroInts, zeroInts + 4);
    spacingAxes.assign(zeroDoubles, zeroDoubles + 4);
    sources.push_back(nullptr);
    numbers.assign(zeroShapeNumbers, zeroShapeNumbers + 4);
    entryOf.emplace(entries[0].key, 0);
  }

  // Reuses the head of the free list when there is one, else grows every array by one entry. The
  // entry starts with 0 users, and Acquire counts the first.
  std::uint32_t Add(const CompartmentShape& shape, std::string key)
  {
    std::uint32_t e = firstFree;
    if (e == NoEntry)
    {
      // Entry numbers stay below NoEntry, which ends the free list.
      if (entries.size() >= NoEntry)
        throw std::bad_alloc();
      e = static_cast<std::uint32_t>(entries.size());
      entries.push_back({Zero(), std::string(), 0, NoEntry});
      sizeAxes.resize(sizeAxes.size() + 4);
      spacingAxes.resize(spacingAxes.size() + 4);
      sources.push_back(nullptr);
      numbers.resize(numbers.size() + 4);
    }
    entryOf.emplace(key, e);
    if (e == firstFree)
      firstFree = entries[e].nextFree;
    Entry& entry = entries[e];
    entry.shape = shape;
    entry.key = std::move(key);
    entry.users = 0;
    sources[e] = RawVoxelSource(shape.source);
    // Slot 0 and any axis the shape lacks read 0: a size (5, 7) fills slots 0 to 3 with 0, 5, 7,
    // 0.
    for (int i = 0; i <= 3; ++i)
    {
      sizeAxes[4 * e + i] = i >= 1 && i <= shape.size.length ? shape.size[i] : 0;
      spacingAxes[4 * e + i] = i >= 1 && i <= shape.spacing.length ? shape.spacing[i] : 0.0;
    }
    numbers[4 * e + Dim] = shape.dim;
    numbers[4 * e + Level] = shape.level;
    numbers[4 * e + PositionInFather] = shape.positionInFather;
    ++live;
    return e;
  }
};

Table& TheTable()
{
  // Never destroyed: compartments may outlive every other static object.
  static Table* table = new Table;
  return *table;
}
} // namespace

const int* sizeAxes = zeroInts;
const double* spacingAxes = zeroDoubles;
const VoxelSourcePointer* sources = noSource;
const short* numbers = zeroShapeNumbers;

CompartmentShape Zero()
{
  CompartmentShape s{Vector<int>(3), VoxelSourceHandle(), Vector<double>(3), 3, 0, 0};
  s.size.SetZero();
  s.spacing.SetZero();
  return s;
}

std::uint32_t Acquire(const CompartmentShape& shape)
{
  Table& t = TheTable();
  // Compartments are made in runs of one shape.
  std::uint32_t e = t.last;
  // Quick path with no key built. A freed entry (users 0) still holds its old shape, so it is
  // never matched here.
  if (t.entries[e].users == 0 || !Same(t.entries[e].shape, shape))
  {
    try
    {
      std::string key = Key(shape);
      const auto found = t.entryOf.find(key);
      e = found != t.entryOf.end() ? found->second : t.Add(shape, std::move(key));
    }
    catch (const std::bad_alloc&)
    {
      std::cerr << "Compartment: no memory left for the shapes of " << t.live
                << " kinds of compartments, quit!" << std::endl;
      std::exit(1);
    }
    // Add may have reallocated the vectors.
    sizeAxes = t.sizeAxes.data();
    spacingAxes = t.spacingAxes.data();
    sources = t.sources.data();
    numbers = t.numbers.data();
    t.last = e;
  }
  ++t.entries[e].users;
  return e;
}

std::uint32_t AcquireLastIfSame(VoxelSourcePointer source, const Vector<int>& size,
                                const double spacing[3], short dim, short level,
                                short positionInFather)
{
  Table& t = TheTable();
  const std::uint32_t e = t.last;
  Entry& entry = t.entries[e];
  // A freed entry keeps its old fields, so it is refused even if they match.
  if (entry.users == 0)
    return 0;
  const CompartmentShape& s = entry.shape;
  if (s.size.length != size.length || s.spacing.length != 3 ||
      RawVoxelSource(s.source) != source || s.dim != dim || s.level != level ||
      s.positionInFather != positionInFather)
    return 0;
  for (int i = 1; i <= size.length; ++i)
    if (s.size[i] != size[i])
      return 0;
  // Bytewise, as in Same: 0.0 and -0.0 do not match.
  if (std::memcmp(&s.spacing[1], spacing, 3 * sizeof(double)) != 0)
    return 0;
  ++entry.users;
  return e;
}

void Release(std::uint32_t entry)
{
  if (entry == 0)
    return;
  Table& t = TheTable();
  Entry& e = t.entries[entry];
  if (--e.users > 0)
    return;
  // The entry drops its counted source, so the source can go while the entry waits for reuse; its
  // other fields stay until Add overwrites them.
  t.entryOf.erase(e.key);
  e.shape.source = VoxelSourceHandle();
  t.sources[entry] = nullptr;
  // The entry freed most recently is reused first.
  e.nextFree = t.firstFree;
  t.firstFree = entry;
  --t.live;
}

const CompartmentShape& At(std::uint32_t entry) { return TheTable().entries[entry].shape; }

std::uint32_t Live() { return TheTable().live; }
} // namespace CompartmentShapes
