#ifndef DIFFUSION_BOXWINDOWSUMS_H
#define DIFFUSION_BOXWINDOWSUMS_H

#include "diffusion/NumericalArrays.h"

// One axis of a box window sliding over a grid of `extent` voxels: the
// window of position c (a cell or a node) covers the voxels c + first ..
// c + last, clipped to 0 .. extent - 1. Positions run 0 .. positions - 1.
struct WindowAxis
{
  int extent;
  int positions;
  int first;
  int last;

  // Cells lie between two nodes; an even size s covers c + 1 - s/2 .. c + s/2.
  static WindowAxis Cells(int extent, int size);
  // A node's odd window s covers c - s/2 .. c + s/2.
  static WindowAxis Nodes(int extent, int size);

  int Lo(int c) const { return c + first < 0 ? 0 : c + first; }
  int Hi(int c) const { return c + last > extent - 1 ? extent - 1 : c + last; }
};

// Sums over the box windows of one voxel plane, for every position of the
// plane (x fastest), and of these plane sums over the planes of every
// position's window. Every sum is a single-precision running sum in a fixed
// order (rows ascending, x ascending), so results are reproducible bit for
// bit; the loops are arranged so that the compiler can vectorise them
// across positions without changing any sum's order.
class BoxWindowSums
{
public:
  BoxWindowSums(const WindowAxis& x, const WindowAxis& y, const WindowAxis& z);

  // Plane sums of g (one plane of voxels, x fastest) into s, each summed
  // directly over its clipped window.
  void Direct(const float* g, float* s);

  // The same sums as running sums (cells only): position (0, 0) directly;
  // (i, 0) from (i - 1, 0) minus the column that leaves, plus the column
  // that enters (each column summed y ascending); (i, j) from (i, j - 1)
  // minus the row that leaves, plus the row that enters (x ascending).
  void Running(const float* g, float* s);

  // Plane sums that Gather needs at once: a ring of Depth() planes, plane z
  // at RingPlane(ring, z).
  int Depth() const { return az.last - az.first + 1 > 1 ? az.last - az.first + 1 : 1; }
  float* RingPlane(float* ring, int z) const { return ring + PlanePositions() * (z % Depth()); }
  // Once the plane sums of voxel planes 0 .. z are in the ring (z
  // ascending over successive calls), writes every position plane of out
  // (a whole grid of positions) whose window ends at z: 0 plus the sums of
  // its window's planes in ascending z, each position written once.
  // `written` counts the position planes done so far.
  void Gather(const float* ring, int z, int& written, float* out) const;

  long PlanePositions() const { return static_cast<long>(ax.positions) * ay.positions; }

private:
  void AccumulateRow(const float* gy, float* acc) const;
  // rows[y * px + i]: row y of g summed over the x range of column i.
  void RowSums(const float* g);

  WindowAxis ax;
  WindowAxis ay;
  WindowAxis az;
  WorkArray rows;
  WorkArray columns;
};

#endif
