// Members of the list classes that read the tracer's ITK image.
#include <cmath>
#include <iostream>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

// Each list takes the next IDCounter value as its id, so ids follow the order of construction.
CompartmentList::CompartmentList(InputImagePointer image, int level, ProgressCallback callback)
    : neigbourhoodType(6), callback(callback), image(image), nrOfCompartments(0), id(IDCounter++),
      level(level), nrOfShells(0), bodyCompartment(nullptr), cellBody(nullptr)
{
}

// Without a callback, progress goes to EmptyCallBackFunction.
CompartmentList::CompartmentList(InputImagePointer image, int level)
    : CompartmentList(image, level, EmptyCallBackFunction)
{
}

// Unlike Compartment::OldDCNorm, this one stays in float throughout and scales each offset before
// squaring; for example, a = 2, b = c = 0 at spacing 0.36 gives 0.72.
float CompartmentList::OldDCNorm(float a, float b, float c) const
{
  const InputImage::SpacingType& spacing = image->GetSpacing();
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
  // CreateRootLevel must run first so that levels.front() exists; the root is one compartment at
  // level 0 that covers the whole image, with no father and position -1.
  CreateRootLevel();
  Vector<int> start(3);
  Vector<int> size(3);
  for (int axis = 1; axis <= 3; ++axis)
  {
    start[axis] = 0;
    // Vector indices run 1 to 3 while image extents run 0 to 2; the 64-bit extent is narrowed to
    // int.
    size[axis] = static_cast<int>(image->Extent(axis - 1));
  }
  levels.front()->addElementFront(new Compartment(image, 0, start, size, nullptr, -1));
}

MultiCompartmentList::MultiCompartmentList(InputImagePointer image)
    : MultiCompartmentList(image, EmptyCallBackFunction)
{
}

void MultiCompartmentList::Extent(std::int64_t& nx, std::int64_t& ny, std::int64_t& nz) const
{
  nx = image->Extent(0);
  ny = image->Extent(1);
  nz = image->Extent(2);
}

// Writes 1 for each nonzero voxel of slice z and 0 otherwise, packed nx per row. The caller must
// size `foreground` to at least nx * ny, and z is not checked.
void MultiCompartmentList::ReadForegroundSlice(std::int64_t z,
                                               std::vector<unsigned char>& foreground) const
{
  std::int64_t nx = 0, ny = 0, nz = 0;
  Extent(nx, ny, nz);
  const std::int64_t rowStride = image->StrideY();
  unsigned char* out = foreground.data();
  // Image rows advance by StrideY, while output rows advance by nx.
  image->WithVoxels([&](auto origin) {
    auto row = origin + image->Offset(0, 0, z);
    for (std::int64_t y = 0; y < ny; ++y, row += rowStride, out += nx)
      for (std::int64_t x = 0; x < nx; ++x)
        out[x] = row[x] != 0;
  });
}

// Reads the image directly, without a bounds check.
unsigned int MultiCompartmentList::OldDataCubeAccess(int x, int y, int z)
{
  return image->At(x, y, z);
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
  // The table is laid out with x fastest; Z is widened to 64 bits so the product cannot overflow
  // int.
  return table[X + nx * (Y + ny * static_cast<std::int64_t>(Z))];
}

Compartment* MultiCompartmentList::DirectNeigbourAccess(Compartment** table, unsigned int x,
                                                        unsigned int y, unsigned int z, int kind)
{
  // A kind that is not a neighbour kind has no offset and yields no compartment.
  if (!ConnectionKinds::IsNeighbourKind(kind))
    return nullptr;
  const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
  return DirektAcessCompartment(table, x, y, z, static_cast<short>(o.dx),
                                static_cast<short>(o.dy), static_cast<short>(o.dz));
}
