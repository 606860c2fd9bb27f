#ifndef FOUNDATION_VOLUME_H
#define FOUNDATION_VOLUME_H

#include <ostream>

#include "foundation/containers/SystemVector.h"

enum GeometryType { CUBE = 0, BALL = 1 };

// A box (start and extent) or a ball (centre and radius per axis) of grid
// points in 2 or 3 dimensions, with the physical spacing of the grid.
// Base of DataCube, MomentCube and the filter's block compartments; the
// tracer's voxel compartments use the compact CompartmentBox.
class Volume
{
public:
  int dim;
  GeometryType geometryType;
  Vector<int> start;
  Vector<int> size;
  Vector<double> spacing;

  Volume();
  explicit Volume(int d);
  Volume(GeometryType type, int d);
  // d is the caller's dimension; the form itself fixes 2 or 3.
  Volume(GeometryType type, int d, int nx, int ny);
  Volume(GeometryType type, int d, int nx, int ny, int nz);
  // Coordinate forms without a type make a BALL.
  Volume(int x0, int y0, int nx, int ny, double dx, double dy);
  Volume(GeometryType type, int x0, int y0, int nx, int ny, double dx, double dy);
  Volume(int x0, int y0, int z0, int nx, int ny, int nz, double dx, double dy, double dz);
  Volume(GeometryType type, int x0, int y0, int z0, int nx, int ny, int nz, double dx,
         double dy, double dz);
  Volume(int d, const Vector<int>& startVector, const Vector<int>& sizeVector,
         const Vector<double>& spacingVector);
  Volume(const Volume& other) = default;
  Volume& operator=(const Volume& other) = default;
  ~Volume() = default;

  int GetDim() const { return dim; }
  GeometryType GetGeometryType() const { return geometryType; }
  Vector<int>& GetSize() { return size; }
  const Vector<int>& GetSize() const { return size; }
  Vector<double>& GetSpaceing() { return spacing; }
  const Vector<double>& GetSpaceing() const { return spacing; }

  void SetSize(const Vector<int>& s);
  void SetSpaceing(const Vector<double>& d);
  void SetStart(const Vector<int>& s);
  void SetStart(int x, int y, int z);
  void SetStart(int x, int y);
  void SetCubeSizeAndSpaceing(const Vector<int>& s, const Vector<double>& d);
  int VolumeCopy(const Volume& other);

  // Makes this volume the bounding box of the ball given; 1 when the source
  // is a box or of another dimension (nothing changed).
  int TransformToCube(const Volume& ball);
  int calc_node(const Vector<int>& p) const;
  int calc_pos(int node, Vector<int>& p) const;
  int is_in(int x, int y, int z) const
  {
    return (x >= 0 && x < size.data[1] && y >= 0 && y < size.data[2] && z >= 0 &&
            z < size.data[3])
               ? 1
               : 0;
  }
  Vector<double> discreteToCont(const Vector<int>& p) const;
};

std::ostream& operator<<(std::ostream& os, const Volume& v);

#endif
