#ifndef DIFFUSION_STENCILLAYOUT_H
#define DIFFUSION_STENCILLAYOUT_H

#include <vector>

// Where each of the 27 stencil entries of a row stands after the finite-volume
// assembly. The assembly adds into its rows with the sparse matrix's
// accumulating insert in a fixed order (elements ascending, owner corner,
// face, corner), so a row's entry order depends only on which side of the
// grid its node lies on each axis: low boundary, inside or high boundary, 27
// boundary classes in all. The order is found once by running that insert
// order on a 3 x 3 x 3 grid, so that the fast assembly can add into fixed
// slots and still leave every row exactly as the insert would.
class StencilLayout
{
public:
  static const StencilLayout& Instance();

  // Side of coordinate c (0-based) on an axis of n >= 2 nodes: 0 low, 1 inside,
  // 2 high.
  static int Side(int c, int n) { return c == 0 ? 0 : (c == n - 1 ? 2 : 1); }
  static int Class(int sideX, int sideY, int sideZ) { return sideX + 3 * sideY + 9 * sideZ; }
  // Index of the neighbour offset (dx, dy, dz), each in -1..1.
  static int OffsetIndex(int dx, int dy, int dz) { return (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1); }
  // Offset (0 or 1) of element corner a (0..7) along axis 0, 1 or 2.
  static int CornerOffset(int a, int axis) { return (a >> axis) & 1; }

  // Entries of a row of the class.
  int Count(int cls) const { return count[cls]; }
  // Offset index of the entry at 0-based position s of a row of the class.
  int OffsetAt(int cls, int s) const { return offsetAt[cls][s]; }
  // 0-based position of the entry with the offset index in a row of the
  // class; -1 when the row has no such entry.
  int Slot(int cls, int offsetIndex) const { return slot[cls][offsetIndex]; }

private:
  StencilLayout();

  int count[27];
  int offsetAt[27][27];
  int slot[27][27];
};

// The boundary class of every node of an nx x ny x nz grid (each at least 2).
class GridSides
{
public:
  GridSides(int nx, int ny, int nz);
  int ClassOf(int x, int y, int z) const
  {
    return StencilLayout::Class(side[0][x], side[1][y], side[2][z]);
  }

private:
  std::vector<unsigned char> side[3];
};

#endif
