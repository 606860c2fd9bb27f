#ifndef FOUNDATION_DATACUBE_H
#define FOUNDATION_DATACUBE_H

#include <cstdint>
#include <ostream>

#include "foundation/containers/MultiVector.h"
#include "foundation/cube/Volume.h"

// One float per voxel of a 2-D or 3-D grid, x fastest: the value of (x, y, z)
// is data[x + nx * (y + ny * z)]; start plays no part in addressing. The cube
// releases `data` (with delete[]) only when `allocated` is 1; a buffer
// installed with SetDataPointer stays the caller's.
struct OutputTarget;

class DataCube : public Volume
{
public:
  int flags;
  int allocated;
  float* data;
  bool sleeping;
  unsigned char* sleepData;

  DataCube();
  explicit DataCube(int d);
  // Copies the geometry and flags; the values are NOT copied but zero-filled.
  DataCube(const DataCube& other);
  ~DataCube();

  // Zero-filled buffer of the product of size[1..dim] values; 0 or 1003.
  int MallocCube();
  void freeMemory();
  float* GetDataPointer() { return data; }
  // The cube's own buffer, if any, is released; the new one stays the caller's.
  void SetDataPointer(float* buffer);

  float& operator()(int x, int y, int z)
  {
    return data[x + static_cast<std::int64_t>(size.data[1]) *
                        (y + static_cast<std::int64_t>(size.data[2]) * z)];
  }
  float& operator()(int x, int y)
  {
    return data[x + static_cast<std::int64_t>(size.data[1]) * y];
  }
  float& operator()(long i) { return data[i]; }
  float& GetData(long i) { return data[i]; }
  float& operator[](const Vector<int>& p) { return (*this)(p.data[1], p.data[2], p.data[3]); }

  // Bounds-checked 3-D access: 0.0 outside, writes outside are ignored.
  float GetData(int x, int y, int z) const
  {
    if (x < 0 || x >= size.data[1] || y < 0 || y >= size.data[2] || z < 0 || z >= size.data[3])
      return 0.0f;
    return data[x + static_cast<std::int64_t>(size.data[1]) *
                        (y + static_cast<std::int64_t>(size.data[2]) * z)];
  }
  void SetData(int x, int y, int z, float v)
  {
    if (x < 0 || x >= size.data[1] || y < 0 || y >= size.data[2] || z < 0 || z >= size.data[3])
      return;
    data[x + static_cast<std::int64_t>(size.data[1]) *
                 (y + static_cast<std::int64_t>(size.data[2]) * z)] = v;
  }
  void SetData(long i, float v)
  {
    if (i >= 0 && i < VoxelCount())
      data[i] = v;
  }
  void SetAll(float v);

  // nx * ny (2-D) or nx * ny * nz (3-D); -1 for another dimension or a count
  // beyond the int range.
  int NrOfElements() const;
  float maxValue() const;
  float minValue() const;
  int CalcualteMinAndMax(float& min, float& max) const;
  double DCNorm(double a, double b, double c) const;

  // Value copy and in-place subtraction; the voxel counts must be equal.
  // 1006 (data missing), nothing changed, when either cube has no values.
  int operator=(const DataCube& other);
  int operator-(const DataCube& other);
  int CopyDataCubeIntoDataCube(DataCube* source, const Vector<int>& sourceStart,
                               const Vector<int>& extent, const Vector<int>& targetStart);
  int CopyIntoMultiVector(MultiVector<float>& mv) const;
  int CopyFromMultiVector(const MultiVector<float>& mv);

  // Keeps the values as bytes scaled to 0..255 and releases the floats;
  // wakeup brings them back in the range 0..1.
  int sleep();
  int wakeup();

  void print() const;
  int WriteToXML(const char*) { return 0; }
  int ReadFromXML(const char*) { return 0; }

  // Side formats. Binary values are raw bytes in the machine's byte order.
  // Writers return 0, or 1007 when the cube has no values or a file cannot
  // be created or written completely; 2-D cubes are written as one plane.
  // NIH volume: a 52-byte header (magic 1002, start, size, spacing) and one
  // double per voxel. Reading makes the cube 3-D; 1004 to 1006, or 1 when
  // the values cannot be allocated.
  int WriteToNIH(const char* fileName) const;
  int ReadFromNIH(const char* fileName);
  // Byte volume with a 24-byte header of sizes (10 bits) and spacings times
  // ten; sizes above 1023 or a spacing byte outside 0..255 give 1007.
  int writeToTolva(const char* fileName) const;
  // Header-less byte volume (rows flipped) with a text side file
  // "<name>.info.txt"; the second name is not used.
  int writeRAW(const char* rawFileName, const char* unused) const;
  // Reads such a volume into the cube's existing values as byte / 255;
  // 1008 when the cube has no values or the file cannot be opened, 1 when
  // the file ends early.
  int readRAW(const char* rawFileName);
  // Bytes with x slowest and z fastest, and a text side file.
  int writeRAWZXSwitched(const char* dataFileName, const char* sideFileName) const;
  // The switched volume with "<name>.info.txt" and an OpenDX header
  // "<name>.general".
  int writeDataForDX(const char* dataFileName) const;

  // PPM images (P6, grey), written to the named file or, for a null name, to
  // standard output. Directions: 1 the plane x = n, 2 y = n, 3 z = n; any
  // other direction writes nothing. A plane outside the cube gives 1.
  int writePPM2D(const char* fileName) const;
  int writeSlicePPM(const char* fileName, int plane, int direction) const;
  // Planes from..to-1, each named by the pattern with its number (see
  // NumberedFileName).
  int writeSlicePPM(const char* pattern, int from, int to, int direction) const;
  int writeSlicesPPM(const char* pattern, int direction) const;

#ifndef NEURO_BLA_VECTOR
  // Multi-page 8-bit TIFF stack with the cube description (only the filter's
  // build links libtiff). Write: 0 or 1010; by name, or to a target that
  // was resolved and checked before the work (not resolved again). Read: 0
  // (spacing from the description), 13001 (spacing 1.0) or 1009 (nothing
  // read, cube unchanged).
  int WriteToTIFF(const char* name);
  int WriteToTIFF(const OutputTarget& target);
  int ReadFromTIFF(const char* name);
#endif

private:
  // One row of that copy: count voxels from (sx, sy, sz) of source to
  // (tx, ty, tz) of this cube (both three-dimensional and apart).
  void CopyRow(const DataCube& source, int sx, int sy, int sz, int count, int tx, int ty, int tz);
  // Voxels visited by whole-cube operations, in 64 bits; -1 when dim is
  // neither 2 nor 3.
  std::int64_t VoxelCount() const
  {
    if (dim == 2)
      return static_cast<std::int64_t>(size.data[1]) * size.data[2];
    if (dim == 3)
      return static_cast<std::int64_t>(size.data[1]) * size.data[2] * size.data[3];
    return -1;
  }
  bool HasValues() const { return data != nullptr && VoxelCount() > 0; }
  float* AllocateValues(const char* who);
};

std::ostream& operator<<(std::ostream& os, const DataCube& cube);
std::ostream& operator<<(std::ostream& os, DataCube& cube);

#endif
