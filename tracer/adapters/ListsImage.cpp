// Members of the list classes that read the tracer's ITK image.
#include <cmath>
#include <iostream>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

CompartmentList::CompartmentList(InputImagePointer image, int level, ProgressCallback callback)
    : neigbourhoodType(6), callback(callback), image(image), nrOfCompartments(0), id(IDCounter++),
      level(level), nrOfShells(0), bodyCompartment(nullptr), cellBody(nullptr)
{
}

CompartmentList::CompartmentList(InputImagePointer image, int level)
    : CompartmentList(image, level, EmptyCallBackFunction)
{
}

float CompartmentList::OldDCNorm(float a, float b, float c) const
{
  const InputImageType::SpacingType& spacing = image->GetSpacing();
  const float sx = static_cast<float>(spacing[0]);
  const float sy = static_cast<float>(spacing[1]);
  const float sz = static_cast<float>(spacing[2]);
  const float ax = a * sx, by = b * sy, cz = c * sz;
  const float sum = ax * ax + by * by + cz * cz;
  return std::sqrt(sum);
}

MultiCompartmentList::MultiCompartmentList(InputImagePointer image, ProgressCallback callback)
    : callback(callback), image(image), level(1), maxlevel(1), bodyCompartment(nullptr)
{
  CreateRootLevel();
  const InputImageType::SizeType& extent = image->GetRequestedRegion().GetSize();
  Vector<int> start(3);
  Vector<int> size(3);
  for (int axis = 1; axis <= 3; ++axis)
  {
    start[axis] = 0;
    size[axis] = static_cast<int>(extent[axis - 1]);
  }
  levels.front()->addElementFront(new Compartment(image, 0, start, size, nullptr, -1));
}

MultiCompartmentList::MultiCompartmentList(InputImagePointer image)
    : MultiCompartmentList(image, EmptyCallBackFunction)
{
}

void MultiCompartmentList::Extent(std::int64_t& nx, std::int64_t& ny, std::int64_t& nz) const
{
  const InputImageType::SizeType& extent = image->GetRequestedRegion().GetSize();
  nx = static_cast<std::int64_t>(extent[0]);
  ny = static_cast<std::int64_t>(extent[1]);
  nz = static_cast<std::int64_t>(extent[2]);
}

namespace
{
// Offset of voxel (x, y, z) in the image buffer: the buffered region's start
// subtracted, the offset table's strides (x fastest).
inline std::int64_t BufferOffset(const InputImageType& image, std::int64_t x, std::int64_t y,
                                 std::int64_t z)
{
  const InputImageType::IndexType& origin = image.GetBufferedRegion().GetIndex();
  const InputImageType::OffsetValueType* strides = image.GetOffsetTable();
  return (x - origin[0]) + (y - origin[1]) * strides[1] + (z - origin[2]) * strides[2];
}
} // namespace

void MultiCompartmentList::ReadForegroundSlice(std::int64_t z,
                                               std::vector<unsigned char>& foreground) const
{
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  const unsigned int* buffer = image->GetBufferPointer();
  const std::int64_t rowStride = image->GetOffsetTable()[1];
  const unsigned int* row = buffer + BufferOffset(*image, 0, 0, z);
  for (std::int64_t y = 0; y < ny; ++y, row += rowStride)
    for (std::int64_t x = 0; x < nx; ++x)
      foreground[x + nx * y] = static_cast<double>(row[x]) > 0.5 ? 1 : 0;
}

unsigned int MultiCompartmentList::OldDataCubeAccess(int x, int y, int z)
{
  return image->GetBufferPointer()[BufferOffset(*image, x, y, z)];
}

Compartment* MultiCompartmentList::DirektAcessCompartment(Compartment** table, unsigned int x,
                                                          unsigned int y, unsigned int z, short ox,
                                                          short oy, short oz)
{
  // Unsigned 32-bit steps: a step below 0 wraps past the size and is refused.
  const unsigned int X = x + static_cast<unsigned int>(ox);
  const unsigned int Y = y + static_cast<unsigned int>(oy);
  const unsigned int Z = z + static_cast<unsigned int>(oz);
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  if (X >= nx || Y >= ny || Z >= nz)
    return nullptr;
  return table[X + nx * (Y + ny * static_cast<std::int64_t>(Z))];
}

Compartment* MultiCompartmentList::DirectNeigbourAccess(Compartment** table, unsigned int x,
                                                        unsigned int y, unsigned int z, int kind)
{
  if (!ConnectionKinds::IsNeighbourKind(kind))
    return nullptr;
  const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
  return DirektAcessCompartment(table, x, y, z, static_cast<short>(o.dx),
                                static_cast<short>(o.dy), static_cast<short>(o.dz));
}
