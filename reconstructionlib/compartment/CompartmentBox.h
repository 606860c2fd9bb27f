#ifndef RECONSTRUCTIONLIB_COMPARTMENTBOX_H
#define RECONSTRUCTIONLIB_COMPARTMENTBOX_H

#include <cstdint>

#include "foundation/cube/Volume.h"
#include "reconstructionlib/compartment/BoxStart.h"
#include "reconstructionlib/compartment/CompartmentShape.h"

// The volume part of a 3-D compartment, with its level and position in the
// father, in 16 bytes instead of a Volume's 120: the start held inline, the
// rest named by the compartment's shape entry (CompartmentShapes), which
// `size`, `image`, `spacing`, `dim`, `level` and `positionInFather` view.
// Reads look like the fields they stand for; a write makes the box use the
// entry of its changed shape and never changes another box.
class CompartmentBox
{
public:
  static constexpr GeometryType geometryType = CUBE;

  BoxStart start;
  union
  {
    SharedSize size;
    SharedSource image; // the voxel source (a counted reference held by the entry)
    SharedSpacing spacing;
    SharedNumber<CompartmentShapes::Dim> dim;
    SharedNumber<CompartmentShapes::Level> level;
    SharedNumber<CompartmentShapes::PositionInFather> positionInFather;
  };

  CompartmentBox() : size{0} {}
  ~CompartmentBox() { CompartmentShapes::Release(size.entry); }
  CompartmentBox(const CompartmentBox&) = delete;
  CompartmentBox& operator=(const CompartmentBox&) = delete;

  int GetDim() const { return dim; }
  GeometryType GetGeometryType() const { return geometryType; }
  const Vector<int>& GetSize() const { return size.Get(); }
  const Vector<double>& GetSpaceing() const { return spacing.Get(); }

  // As Volume's: the size's length becomes the dimension.
  void SetSize(const Vector<int>& s)
  {
    Change([&](CompartmentShape& shape)
           {
             shape.size = s;
             shape.dim = static_cast<short>(s.length);
           });
  }
  void SetSpaceing(const Vector<double>& d)
  {
    Change([&](CompartmentShape& shape) { shape.spacing = d; });
  }
  void SetStart(const Vector<int>& s) { start = s; }
  void SetStart(int x, int y, int z)
  {
    start[1] = x;
    start[2] = y;
    start[3] = z;
  }
  // The box takes this shape.
  void SetShape(const CompartmentShape& shape)
  {
    const std::uint32_t old = size.entry;
    size.entry = CompartmentShapes::Acquire(shape);
    CompartmentShapes::Release(old);
  }

  // The box takes an entry already acquired for it.
  void TakeShapeEntry(std::uint32_t acquired)
  {
    const std::uint32_t old = size.entry;
    size.entry = acquired;
    CompartmentShapes::Release(old);
  }

private:
  template <class F>
  void Change(F change)
  {
    size.entry = CompartmentShapes::Changed(size.entry, change);
  }
};

#endif
