#ifndef RECONSTRUCTIONLIB_COMPARTMENTBOX_H
#define RECONSTRUCTIONLIB_COMPARTMENTBOX_H

#include <cstdint>

#include "foundation/Volume.h"
#include "reconstructionlib/compartment/BoxSizes.h"
#include "reconstructionlib/compartment/BoxSources.h"
#include "reconstructionlib/compartment/BoxStart.h"

// The volume part of a 3-D compartment in 24 bytes instead of a Volume's
// 120: the start held inline, the size and the voxel source with its spacing
// named by entries of shared tables (BoxSizes, BoxSources). Reads look like
// Volume's (dim, geometryType, start[i], size[i], spacing[i]); the size and
// the spacing change only through assignment or the setters, which go
// through the tables and never change another box.
class CompartmentBox
{
public:
  static constexpr GeometryType geometryType = CUBE;

  BoxStart start;
  SharedSize size;
  union
  {
    SharedSource image; // the voxel source (a counted reference held by the entry)
    SharedSpacing spacing;
  };
  short dim = 3;

  CompartmentBox() : image{0} {}
  ~CompartmentBox() { BoxSources::Release(image.entry); }
  CompartmentBox(const CompartmentBox&) = delete;
  CompartmentBox& operator=(const CompartmentBox&) = delete;

  int GetDim() const { return dim; }
  GeometryType GetGeometryType() const { return geometryType; }
  const Vector<int>& GetSize() const { return size.Get(); }
  const Vector<double>& GetSpaceing() const { return spacing.Get(); }

  // As Volume's: the size's length becomes the dimension.
  void SetSize(const Vector<int>& s)
  {
    dim = static_cast<short>(s.length);
    size = s;
  }
  void SetSpaceing(const Vector<double>& d) { Bind(BoxSources::SourceAt(image.entry), d); }
  void SetStart(const Vector<int>& s) { start = s; }
  void SetStart(int x, int y, int z)
  {
    start[1] = x;
    start[2] = y;
    start[3] = z;
  }
  // Binds the box to a voxel source and a spacing.
  void Bind(const VoxelSourceHandle& source, const Vector<double>& d)
  {
    const std::uint32_t old = image.entry;
    image.entry = BoxSources::Acquire(source, d);
    BoxSources::Release(old);
  }
};

#endif
