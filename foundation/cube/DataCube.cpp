/*
 * Owns or borrows a cube's float values and works on them in voxel order, x fastest. allocated is
 * 1 only for a buffer the cube made itself (MallocCube, the copy constructor, wakeup), and only
 * such a buffer is ever deleted. sleep trades the values for one byte per voxel and leaves data
 * null; wakeup turns the bytes back into floats. Copies between cubes and to a MultiVector rely on
 * the same x-fastest layout.
 */
#include "foundation/cube/DataCube.h"
#include "foundation/errors/FatalExit.h"
#include "foundation/cube/GreyByte.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

namespace {

const int kConstructed = 1001;
const int kValuesAllocated = 1002;

// Each entry as "index:value" on a line of its own, then a blank line ending the block.
void PrintEntries(std::ostream& os, const Vector<int>& v)
{
  for (int i = 1; i <= v.length; ++i)
    os << i << ":" << v.data[i] << std::endl;
  os << std::endl;
}

void PrintEntries(std::ostream& os, const Vector<double>& v)
{
  for (int i = 1; i <= v.length; ++i)
    os << i << ":" << v.data[i] << std::endl;
  os << std::endl;
}

}  // namespace

DataCube::DataCube() : DataCube(0) {}

DataCube::DataCube(int d)
    : Volume(d), flags(kConstructed), allocated(0), data(nullptr), sleeping(false),
      sleepData(nullptr)
{
}

// The copy takes other's geometry and flags and gets a fresh zero-filled buffer of that size that
// it owns; a refused size leaves it without values.
DataCube::DataCube(const DataCube& other)
    : Volume(other), flags(other.flags), allocated(0), data(nullptr), sleeping(false),
      sleepData(nullptr)
{
  data = AllocateValues("DataCube::DataCube");
  if (data != nullptr) {
    flags |= kValuesAllocated;
    allocated = 1;
  }
}

DataCube::~DataCube()
{
  if (allocated == 1 && data != nullptr)
    delete[] data;
  data = nullptr;
  delete[] sleepData;
  sleepData = nullptr;
}

// Zero-filled buffer of the product of size[1..dim] values (1 value when dim
// is 0 or less). A count beyond the int range is refused, never allocated
// short; a failed allocation reports "No Memory left! Quit!".
float* DataCube::AllocateValues(const char* who)
{
  // The loop stops at the first factor that leaves the int range, so later factors cannot overflow
  // the 64-bit product, and a negative size is refused the same way. For example, 2000 by 2000 by
  // 1000 reaches 4,000,000,000 and is refused.
  std::int64_t count = 1;
  for (int i = 1; i <= dim; ++i) {
    count *= size.data[i];
    if (count > INT_MAX || count < 0)
      break;
  }
  if (count > INT_MAX || count < 0) {
    std::cout << who << ": Cannot allocate a cube of size";
    for (int i = 1; i <= dim; ++i)
      std::cout << " " << size.data[i];
    std::cout << "! Its number of voxels must lie in 0.." << INT_MAX << "." << std::endl;
    return nullptr;
  }
  // An empty cube still gets one zeroed value, so success never returns null.
  float* buffer = new (std::nothrow) float[count == 0 ? 1 : count]();
  if (buffer == nullptr)
    std::cout << "No Memory left! Quit!" << std::endl;
  return buffer;
}

int DataCube::MallocCube()
{
  float* buffer = AllocateValues("DataCube::MallocCube");
  if (buffer == nullptr)
    return 1003;
  data = buffer;
  flags |= kValuesAllocated;
  allocated = 1;
  return 0;
}

// Only a buffer the cube owns is released; a caller's buffer is just dropped.
void DataCube::freeMemory()
{
  if (allocated == 1 && data != nullptr)
    delete[] data;
  data = nullptr;
  allocated = 0;
}

void DataCube::SetDataPointer(float* buffer)
{
  if (buffer == data)
    return;
  // freeMemory sets allocated to 0, so the cube never deletes the caller's buffer.
  freeMemory();
  data = buffer;
}

void DataCube::SetAll(float v)
{
  if (!HasValues())
    return;
  const std::int64_t n = VoxelCount();
  for (std::int64_t i = 0; i < n; ++i)
    data[i] = v;
}

int DataCube::NrOfElements() const
{
  const std::int64_t n = VoxelCount();
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

float DataCube::maxValue() const
{
  if (!HasValues())
    return 0.0f;
  const std::int64_t n = VoxelCount();
  double m = data[0];
  for (std::int64_t i = 1; i < n; ++i)
    if (static_cast<double>(data[i]) > m)
      m = data[i];
  return static_cast<float>(m);
}

float DataCube::minValue() const
{
  if (!HasValues())
    return 0.0f;
  const std::int64_t n = VoxelCount();
  double m = data[0];
  for (std::int64_t i = 1; i < n; ++i)
    if (static_cast<double>(data[i]) < m)
      m = data[i];
  return static_cast<float>(m);
}

int DataCube::CalcualteMinAndMax(float& min, float& max) const
{
  if (!HasValues()) {
    min = 0.0f;
    max = 0.0f;
    return 0;
  }
  // A value that raises max is not tested against min: it exceeds max, which is never below min,
  // so it cannot be a new minimum.
  max = data[0];
  min = data[0];
  const std::int64_t n = VoxelCount();
  for (std::int64_t i = 0; i < n; ++i) {
    const float v = data[i];
    if (v > max)
      max = v;
    else
      min = v < min ? v : min;
  }
  // Truncated toward zero; beyond the int range the nearest int, NaN 0.
  if (!(max == max))
    return 0;
  if (max >= 2147483648.0f)
    return INT_MAX;
  if (max <= -2147483648.0f)
    return INT_MIN;
  return static_cast<int>(max);
}

double DataCube::DCNorm(double a, double b, double c) const
{
  // Physical length of the voxel offset (a, b, c); spacing needs three entries. For example, (1,
  // 1, 0) with spacing 0.5, 0.5, 2 gives sqrt(0.5), about 0.707.
  const double x = a * spacing.data[1];
  const double y = b * spacing.data[2];
  const double z = c * spacing.data[3];
  return std::sqrt(x * x + y * y + z * z);
}

int DataCube::operator=(const DataCube& other)
{
  // Only values are copied, never geometry or ownership. The result is a status (0, or 1006 when a
  // side has no values), not the cube.
  if (VoxelCount() != other.VoxelCount()) {
    FatalLine(FatalStream::Output, "DataCube:operator=: DataCube must have the same number of Elements!");
  }
  if (VoxelCount() > 0 && (data == nullptr || other.data == nullptr)) {
    std::cout << "DataCube:operator=: DataCube has no values!" << std::endl;
    return 1006;
  }
  if (this != &other && VoxelCount() > 0)
    std::memcpy(data, other.data, sizeof(float) * static_cast<std::size_t>(VoxelCount()));
  return 0;
}

int DataCube::operator-(const DataCube& other)
{
  // Subtracts other from this cube in place and returns a status, not a new cube.
  if (VoxelCount() != other.VoxelCount()) {
    FatalLine(FatalStream::Output, "DataCube:operator-: DataCube must have the same number of Elements!");
  }
  if (VoxelCount() > 0 && (data == nullptr || other.data == nullptr)) {
    std::cout << "DataCube:operator-: DataCube has no values!" << std::endl;
    return 1006;
  }
  const std::int64_t n = VoxelCount();
  for (std::int64_t i = 0; i < n; ++i)
    data[i] -= other.data[i];
  return 0;
}

int DataCube::CopyDataCubeIntoDataCube(DataCube* source, const Vector<int>& sourceStart,
                                       const Vector<int>& extent,
                                       const Vector<int>& targetStart)
{
  // Row by row where the cubes are apart: on each row, the positions inside
  // the target take the source's values or, outside the source, 0; the same
  // values as voxel by voxel. A cube copied into itself keeps the voxel
  // order, which decides where the two regions overlap.
  const bool apart = source != this && dim == 3 && source->dim == 3 && size.length >= 3 &&
                     source->size.length >= 3;
  // extent, sourceStart and targetStart are read on three axes, so each needs three entries.
  for (int z = 0; z < extent.data[3]; ++z)
    for (int y = 0; y < extent.data[2]; ++y) {
      if (apart) {
        CopyRow(*source, sourceStart.data[1], sourceStart.data[2] + y, sourceStart.data[3] + z,
                extent.data[1], targetStart.data[1], targetStart.data[2] + y,
                targetStart.data[3] + z);
        continue;
      }
      for (int x = 0; x < extent.data[1]; ++x) {
        const float v = source->GetData(sourceStart.data[1] + x, sourceStart.data[2] + y,
                                        sourceStart.data[3] + z);
        SetData(targetStart.data[1] + x, targetStart.data[2] + y, targetStart.data[3] + z, v);
      }
    }
  return 0;
}

void DataCube::CopyRow(const DataCube& source, int sx, int sy, int sz, int count, int tx, int ty,
                       int tz)
{
  if (ty < 0 || ty >= size.data[2] || tz < 0 || tz >= size.data[3] || count <= 0)
    return;
  // x = 0 .. count - 1 inside the target: [t0, t1); inside the source: [s0, s1).
  const int t0 = std::max(0, -tx);
  // Computed in long so that the width minus a negative tx cannot overflow int. For example,
  // target width 10, tx = -2 and count 5 give [2, 5).
  const int t1 = static_cast<int>(std::min<long>(count, static_cast<long>(size.data[1]) - tx));
  if (t0 >= t1)
    return;
  const bool sourceRow = sy >= 0 && sy < source.size.data[2] && sz >= 0 && sz < source.size.data[3];
  int s0 = std::max(0, -sx);
  int s1 = static_cast<int>(std::min<long>(count, static_cast<long>(source.size.data[1]) - sx));
  // A missing source row makes the source span empty at t1, so the whole target span is
  // zero-filled.
  if (!sourceRow || s0 >= s1)
    s0 = s1 = t1;
  // Clamping keeps t0 <= s0 <= s1 <= t1, which the fills and the copy rely on. Continuing the
  // example with source width 4 and sx = 1, [0, 3) becomes [2, 3): source voxel 3 goes to target
  // voxel 0, and target voxels 1 and 2 get 0.
  s0 = std::min(std::max(s0, t0), t1);
  s1 = std::min(std::max(s1, s0), t1);
  float* to = data + tx + static_cast<std::int64_t>(size.data[1]) *
                              (ty + static_cast<std::int64_t>(size.data[2]) * tz);
  std::fill(to + t0, to + s0, 0.0f);
  if (s1 > s0) {
    const float* from = source.data + sx + static_cast<std::int64_t>(source.size.data[1]) *
                                               (sy + static_cast<std::int64_t>(source.size.data[2]) * sz);
    std::memcpy(to + s0, from + s0, sizeof(float) * static_cast<std::size_t>(s1 - s0));
  }
  std::fill(to + s1, to + t1, 0.0f);
}

int DataCube::CopyIntoMultiVector(MultiVector<float>& mv) const
{
  // The size entries become the MultiVector's dimensions. Both orders are x fastest, so voxel i
  // lands in element i + 1 of the 1-based vector.
  Array<int> dims(size.length);
  for (int i = 1; i <= size.length; ++i)
    dims[i] = size.data[i];
  mv.Reset(dims);
  const std::int64_t n = VoxelCount();
  for (std::int64_t i = 0; i < n; ++i)
    mv.data.data[i + 1] = data[i];
  return 0;
}

int DataCube::CopyFromMultiVector(const MultiVector<float>& mv)
{
  // No shape check: mv must hold at least VoxelCount values, read from element 1 on.
  const std::int64_t n = VoxelCount();
  for (std::int64_t i = 0; i < n; ++i)
    data[i] = mv.data.data[i + 1];
  return 0;
}

// Without values there is nothing to keep: 1006 (data missing), no change.
int DataCube::sleep()
{
  // Returns 2 when already sleeping and 1003 when the bytes cannot be allocated; in both cases the
  // values stay.
  if (sleeping)
    return 2;
  if (!HasValues())
    return 1006;
  const std::int64_t n = VoxelCount();
  unsigned char* bytes = new (std::nothrow) unsigned char[n];
  if (bytes == nullptr) {
    std::cout << "No Memory left! Quit!" << std::endl;
    return 1003;
  }
  // Each value is scaled so that the maximum maps to 255 before ClampedGreyByte. For example, with
  // maximum 8, a voxel of 4 is passed as 127.5.
  const float scale = 255.0f / maxValue();
  for (std::int64_t i = 0; i < n; ++i)
    bytes[i] = ClampedGreyByte(data[i] * scale);
  sleepData = bytes;
  sleeping = true;
  // A borrowed buffer is dropped, not deleted.
  if (allocated == 1)
    delete[] data;
  data = nullptr;
  return 0;
}

// The cube owns the buffer it allocates here.
int DataCube::wakeup()
{
  // Returns 1 when not sleeping; on a failed allocation it returns 1003 and the cube stays asleep.
  if (!sleeping)
    return 1;
  const std::int64_t n = VoxelCount();
  // Values come back as byte / 255, so in 0..1 and not on the scale they had before sleep.
  float* values = new (std::nothrow) float[n > 0 ? n : 1];
  if (values == nullptr) {
    std::cout << "No Memory left! Quit!" << std::endl;
    return 1003;
  }
  for (std::int64_t i = 0; i < n; ++i)
    values[i] = static_cast<float>(sleepData[i]) / 255.0f;
  data = values;
  allocated = 1;
  flags |= kValuesAllocated;
  sleeping = false;
  delete[] sleepData;
  sleepData = nullptr;
  return 0;
}

void DataCube::print() const
{
  if (HasValues()) {
    const std::int64_t n = VoxelCount();
    for (std::int64_t i = 0; i < n; ++i)
      std::cout << data[i] << " ";
  }
  std::cout << std::endl;
}

// Taken for a const cube: prints the dimension, the size and spacing entries, and the flags.
std::ostream& operator<<(std::ostream& os, const DataCube& cube)
{
  os << "Datacube" << std::endl;
  os << "Dimension:" << cube.dim << std::endl;
  os << "Size:" << std::endl;
  PrintEntries(os, cube.size);
  os << "d:" << std::endl;
  PrintEntries(os, cube.spacing);
  os << "Flags:" << cube.flags << std::endl;
  return os;
}

// A non-const cube picks this overload, which prints the geometry through a Volume copy and adds
// the ownership flag.
std::ostream& operator<<(std::ostream& os, DataCube& cube)
{
  const Volume volume(cube);
  os << "DataCube Volume:" << volume;
  os << "Flags:" << cube.flags << std::endl;
  os << "Allocated:" << cube.allocated << std::endl;
  return os;
}
