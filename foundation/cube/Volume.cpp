/*
 * Holds the geometry shared by cubes: the dimension, the geometry type and the 1-based vectors
 * start, size and spacing, one entry per axis. Constructors fill these with zeros, with unit
 * spacing or from given values. The setters replace whole vectors, and SetSize also takes the
 * dimension from the vector's length. TransformToCube turns a ball, whose start is a centre and
 * whose size is a radius, into the box around it. calc_node and calc_pos convert between a
 * position relative to start and a linear index with x fastest.
 */
#include "foundation/cube/Volume.h"

#include <cstdint>

namespace {

template <class V>
void PrintEntries(std::ostream& os, const V& v)
{
  for (int i = 1; i <= v.length; ++i)
    os << i << ":" << v.data[i] << std::endl;
  os << std::endl;
}

}  // namespace

Volume::Volume() : dim(3), geometryType(CUBE), start(3), size(3), spacing(3)
{
  start.SetZero();
  size.SetZero();
  spacing.SetZero();
}

Volume::Volume(int d) : dim(d), geometryType(CUBE), start(d), size(d), spacing(d)
{
  start.SetZero();
  size.SetZero();
  spacing.SetZero();
}

Volume::Volume(GeometryType type, int d) : dim(d), geometryType(type), start(d), size(d), spacing(d)
{
  start.SetZero();
  size.SetZero();
  spacing.SetZero();
}

// The unnamed int is ignored; the grid starts at zero with unit spacing.
Volume::Volume(GeometryType type, int, int nx, int ny)
    : dim(2), geometryType(type), start(2), size(2), spacing(2)
{
  start.SetZero();
  size[1] = nx;
  size[2] = ny;
  spacing[1] = 1.0;
  spacing[2] = 1.0;
}

Volume::Volume(GeometryType type, int, int nx, int ny, int nz)
    : dim(3), geometryType(type), start(3), size(3), spacing(3)
{
  start.SetZero();
  size[1] = nx;
  size[2] = ny;
  size[3] = nz;
  spacing[1] = 1.0;
  spacing[2] = 1.0;
  spacing[3] = 1.0;
}

// Without a type the geometry defaults to BALL.
Volume::Volume(int x0, int y0, int nx, int ny, double dx, double dy)
    : Volume(BALL, x0, y0, nx, ny, dx, dy)
{
}

Volume::Volume(GeometryType type, int x0, int y0, int nx, int ny, double dx, double dy)
    : dim(2), geometryType(type), start(2), size(2), spacing(2)
{
  start[1] = x0;
  start[2] = y0;
  size[1] = nx;
  size[2] = ny;
  spacing[1] = dx;
  spacing[2] = dy;
}

Volume::Volume(int x0, int y0, int z0, int nx, int ny, int nz, double dx, double dy, double dz)
    : Volume(BALL, x0, y0, z0, nx, ny, nz, dx, dy, dz)
{
}

Volume::Volume(GeometryType type, int x0, int y0, int z0, int nx, int ny, int nz, double dx,
               double dy, double dz)
    : dim(3), geometryType(type), start(3), size(3), spacing(3)
{
  start[1] = x0;
  start[2] = y0;
  start[3] = z0;
  size[1] = nx;
  size[2] = ny;
  size[3] = nz;
  spacing[1] = dx;
  spacing[2] = dy;
  spacing[3] = dz;
}

Volume::Volume(int d, const Vector<int>& startVector, const Vector<int>& sizeVector,
               const Vector<double>& spacingVector)
    : dim(d), geometryType(CUBE), start(startVector), size(sizeVector), spacing(spacingVector)
{
}

// Only size and dim change; start and spacing are left as they are.
void Volume::SetSize(const Vector<int>& s)
{
  dim = s.length;
  size = s;
}

void Volume::SetSpaceing(const Vector<double>& d) { spacing = d; }

void Volume::SetStart(const Vector<int>& s) { start = s; }

void Volume::SetStart(int x, int y, int z)
{
  start[1] = x;
  start[2] = y;
  start[3] = z;
}

void Volume::SetStart(int x, int y)
{
  start[1] = x;
  start[2] = y;
}

void Volume::SetCubeSizeAndSpaceing(const Vector<int>& s, const Vector<double>& d)
{
  dim = s.length;
  size = s;
  spacing = d;
}

// The geometry type is copied along with the vectors.
int Volume::VolumeCopy(const Volume& other)
{
  dim = other.dim;
  start = other.start;
  size = other.size;
  spacing = other.spacing;
  geometryType = other.geometryType;
  return 0;
}

int Volume::TransformToCube(const Volume& ball)
{
  if (ball.dim != 2 && ball.dim != 3)
    return 1;
  if (ball.geometryType == CUBE)
    return 1;
  dim = ball.dim;
  // Reset and SetZero give each vector the ball's length, so for a 3-D ball the third entry is
  // defined before the loop fills the first two.
  start.Reset(ball.start.length);
  start.SetZero();
  size.Reset(ball.size.length);
  size.SetZero();
  spacing.Reset(ball.spacing.length);
  spacing.SetZero();
  // Each axis becomes centre minus radius through centre plus radius: start 5 with radius 2 gives
  // start 3 and size 5, covering 3..7.
  for (int i = 1; i <= 2; ++i) {
    start[i] = ball.start[i] - ball.size[i];
    size[i] = 2 * ball.size[i] + 1;
  }
  spacing = ball.spacing;
  // The box keeps the ball's label; the integration code relies on it.
  geometryType = BALL;
  if (ball.dim == 3) {
    size[3] = 2 * ball.size[3] + 1;
    start[3] = ball.start[3] - ball.size[3];
  }
  return 0;
}

int Volume::calc_node(const Vector<int>& p) const
{
  if (dim == 3) {
    const std::int64_t x = p[1] + start[1];
    const std::int64_t y = p[2] + start[2];
    const std::int64_t z = p[3] + start[3];
    // The index is computed in 64 bits and narrowed to int. With nx 4, ny 3, start (1, 0, 0) and p
    // (2, 1, 0), x is 3 and y is 1, giving node 3 + 4 * 1 = 7.
    return static_cast<int>(x + size[1] * (y + size[2] * z));
  }
  if (dim == 2) {
    const std::int64_t x = p[1] + start[1];
    const std::int64_t y = p[2] + start[2];
    return static_cast<int>(x + size[1] * y);
  }
  return -1;
}

// Inverse of calc_node: node 7 with nx 4, ny 3 and start (1, 0, 0) gives p = (7 % 4 - 1, 7 / 4 %
// 3, 7 / 12) = (2, 1, 0). For another dim, p is left unchanged and 0 is still returned.
int Volume::calc_pos(int node, Vector<int>& p) const
{
  if (dim == 2) {
    const int nx = size[1];
    p[1] = node % nx - start[1];
    p[2] = node / nx - start[2];
  } else if (dim == 3) {
    const int nx = size[1];
    const int ny = size[2];
    p[1] = node % nx - start[1];
    p[2] = (node / nx) % ny - start[2];
    p[3] = static_cast<int>(node / (static_cast<std::int64_t>(nx) * ny)) - start[3];
  }
  return 0;
}

Vector<double> Volume::discreteToCont(const Vector<int>& p) const
{
  return ComponentMultiply(spacing, p);
}

std::ostream& operator<<(std::ostream& os, const Volume& v)
{
  os << "Volume" << std::endl;
  os << "Dimension" << v.dim << std::endl;
  os << "Start:" << std::endl;
  PrintEntries(os, v.start);
  os << "Size:" << std::endl;
  PrintEntries(os, v.size);
  os << "d:" << std::endl;
  PrintEntries(os, v.spacing);
  return os;
}
