// The NIH volume of a cube: binary, in the machine's byte order.
//   offset  0: int32 magic number 1002
//   offset  4: 3 x int32 start, 16: 3 x int32 size, 28: 3 x float64 spacing
//   offset 52: one float64 per voxel, x fastest
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "foundation/cube/CubeAxes.h"
#include "foundation/cube/DataCube.h"
#include "foundation/outputs/DiagnosticTextFile.h"

namespace {

const std::int32_t kMagicNumber = 1002;
const long kHeaderBytes = 52;
const int kLargestSize = 10000;
// Values pass through a buffer of this many doubles at a time.
const std::int64_t kChunk = 1 << 16;

struct FileCloser
{
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

template <class T>
bool ReadThree(std::FILE* f, T (&values)[3])
{
  return std::fread(values, sizeof(T), 3, f) == 3;
}

template <class T>
void PrintBlock(const char* label, const T (&values)[3])
{
  std::cout << label;
  for (int i = 0; i < 3; ++i)
    std::cout << i + 1 << ":" << values[i] << std::endl;
  std::cout << std::endl;
}

// Bytes from the current position to the end, or -1 when the file cannot
// tell (a pipe); the position is kept.
long long BytesLeft(std::FILE* f)
{
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
    return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0 || end < here)
    return -1;
  return end - here;
}

int Refuse(const char* message, int code)
{
  std::cout << message << std::endl;
  return code;
}

}  // namespace

int DataCube::WriteToNIH(const char* fileName) const
{
  if (!HasValues())
    return 1007;
  DiagnosticTextFile out(fileName);
  if (fileName == nullptr || !out.IsOpen())
    return 1007;
  const CubeAxes axes(*this);
  out.WriteValue(kMagicNumber);
  for (int i = 0; i < 3; ++i)
    out.WriteValue(static_cast<std::int32_t>(axes.start[i]));
  for (int i = 0; i < 3; ++i)
    out.WriteValue(static_cast<std::int32_t>(axes.size[i]));
  for (int i = 0; i < 3; ++i)
    out.WriteValue(axes.spacing[i]);
  const std::int64_t n = VoxelCount();
  std::vector<double> chunk(static_cast<std::size_t>(n < kChunk ? n : kChunk));
  for (std::int64_t first = 0; first < n; first += kChunk) {
    const std::int64_t count = n - first < kChunk ? n - first : kChunk;
    for (std::int64_t i = 0; i < count; ++i)
      chunk[i] = data[first + i];
    out.Write(chunk.data(), sizeof(double) * static_cast<std::size_t>(count));
  }
  return out.Finish() ? 0 : 1007;
}

// The header is read and checked whole, and the file's length against the
// voxel count, before the cube changes: a refused file allocates nothing
// and leaves the geometry as it was.
int DataCube::ReadFromNIH(const char* fileName)
{
  if (allocated == 1)
    freeMemory();
  std::cout << "Read NIH file" << std::endl;
  InputFile file(fileName == nullptr ? nullptr : std::fopen(fileName, "rb"));
  if (!file)
    return Refuse("Cant open file", 1004);
  std::FILE* f = file.get();

  std::int32_t magic = 0;
  if (std::fread(&magic, sizeof(magic), 1, f) != 1 || magic != kMagicNumber)
    return Refuse("wrong magic number", 1005);

  std::int32_t startEntries[3];
  if (!ReadThree(f, startEntries))
    return Refuse("Failed to read start", 1005);
  PrintBlock("Start:", startEntries);

  std::int32_t sizeEntries[3];
  if (!ReadThree(f, sizeEntries))
    return Refuse("Failed to read size", 1005);
  for (std::int32_t s : sizeEntries)
    if (s < 0 || s > kLargestSize)
      return Refuse("Failed to read size, size too big", 1005);
  PrintBlock("Size:", sizeEntries);

  double spacingEntries[3];
  if (!ReadThree(f, spacingEntries))
    return Refuse("Failed to read spaceing", 1005);
  for (double d : spacingEntries)
    if (!std::isfinite(d) || d < 0.0)
      return Refuse("Failed to read spaceing", 1005);

  const std::int64_t n =
      static_cast<std::int64_t>(sizeEntries[0]) * sizeEntries[1] * sizeEntries[2];
  const long long left = BytesLeft(f);
  if (left >= 0 && left / static_cast<long long>(sizeof(double)) < n)
    return Refuse("DataMissing", 1006);

  Vector<int> newStart(3);
  Vector<int> newSize(3);
  Vector<double> newSpacing(3);
  for (int i = 0; i < 3; ++i) {
    newStart[i + 1] = startEntries[i];
    newSize[i + 1] = sizeEntries[i];
    newSpacing[i + 1] = spacingEntries[i];
  }
  SetSize(newSize);  // the cube becomes 3-D
  SetStart(newStart);
  SetSpaceing(newSpacing);
  if (MallocCube() != 0)
    return 1;

  std::vector<double> chunk(static_cast<std::size_t>(n < kChunk ? n : kChunk));
  for (std::int64_t first = 0; first < n; first += kChunk) {
    const std::int64_t count = n - first < kChunk ? n - first : kChunk;
    if (std::fread(chunk.data(), sizeof(double), static_cast<std::size_t>(count), f) !=
        static_cast<std::size_t>(count))
      return Refuse("DataMissing", 1006);
    for (std::int64_t i = 0; i < count; ++i)
      data[first + i] = static_cast<float>(chunk[i]);
  }
  return 0;
}
