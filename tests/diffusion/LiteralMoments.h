/*
 * Reference window sums and eigen decomposition for comparing the library against. G sets the
 * shared position and calls one integrand's g for each summand, and Column and Row add such
 * summands along one axis. RunningCells and Direct add each plane's window sum into every output
 * plane whose z window contains it, then centre that moment before the next one. Decompose turns
 * the six tensor arrays of each entry into eigenpairs.
 */
#ifndef TESTS_DIFFUSION_LITERALMOMENTS_H
#define TESTS_DIFFUSION_LITERALMOMENTS_H

#include <algorithm>

#include "diffusion/Eigen.h"
#include "diffusion/MomentIntegrands.h"
#include "diffusion/NumericalArrays.h"
#include "foundation/cube/DataCube.h"
#include "foundation/cube/MomentCube.h"

// The window sums as the plain method takes them: one moment after the
// other, every summand through the integrand's virtual g at the moment it
// is needed, centring after each moment. The library's plane-by-plane
// sums must give these bits.
class LiteralMoments
{
public:
  // pos is reused by every G call, its indices 1..3 holding x, y, z.
  LiteralMoments() : pos(3) {}

  // Cells, running sums: (0, 0) directly; (i, 0) from (i - 1, 0) by the
  // columns that leave and enter; (i, j) from (i, j - 1) by rows.
  void RunningCells(DataCube& cube, int sx, int sy, int sz, MomentCube& m)
  {
    const int nx = cube.size[1], ny = cube.size[2], nz = cube.size[3];
    // Half widths: a window of size 4 has h = 2.
    const int hx = sx / 2, hy = sy / 2, hz = sz / 2;
    // Cells are one fewer than nodes per axis.
    Allocate(m, nx - 1, ny - 1, nz - 1, cube);
    for (int q = 0; q < 10; ++q) {
      float* out = Array(m, q);
      for (int z = 0; z < nz; ++z) {
        float rowStart = 0.0f;
        for (int i = 0; i <= nx - 2; ++i) {
          // Cell i covers nodes i + 1 - h to i + h, 2h in all, clipped to the cube: with h = 2,
          // cell 0 takes 0..2 and cell 1 takes 0..3.
          const int x0 = std::max(0, i + 1 - hx), x1 = std::min(i + hx, nx - 1);
          const int y0 = std::max(0, 1 - hy), y1 = std::min(hy, ny - 1);
          float s;
          if (i == 0) {
            s = 0.0f;
            for (int y = y0; y <= y1; ++y)
              for (int x = x0; x <= x1; ++x)
                s = G(cube, q, x, y, z) + s;
          } else {
            // Moving from cell i - 1 to i drops node column i - h and adds column i + h, each only
            // if inside the cube.
            s = rowStart;
            if (i - hx >= 0)
              s = s - Column(cube, q, i - hx, y0, y1, z);
            if (i + hx <= nx - 1)
              s = s + Column(cube, q, i + hx, y0, y1, z);
          }
          // Kept before the row updates below change s, so the next i starts from row 0.
          rowStart = s;
          for (int j = 0; j <= ny - 2; ++j) {
            if (j > 0) {
              if (j - hy >= 0)
                s = s - Row(cube, q, x0, x1, j - hy, z);
              if (j + hy <= ny - 1)
                s = s + Row(cube, q, x0, x1, j + hy, z);
            }
            // Plane z belongs to the windows of cells z - h to z + h - 1, clipped to the cell
            // planes.
            for (int kk = std::max(0, z - hz); kk <= std::min(z + hz - 1, nz - 2); ++kk)
              out[i + (nx - 1L) * (j + (ny - 1L) * kk)] += s;
          }
        }
      }
      // Centring each moment right after it is summed lets the later moments use the mass and the
      // already centred first moments.
      Centre(m, q, (nx - 1L) * (ny - 1) * (nz - 1));
    }
  }

  // Cells (cells true) or nodes, every plane sum direct: position row j
  // outer, column i, plane z inner.
  void Direct(DataCube& cube, int sx, int sy, int sz, bool cells, MomentCube& m)
  {
    const int nx = cube.size[1], ny = cube.size[2], nz = cube.size[3];
    const int hx = sx / 2, hy = sy / 2, hz = sz / 2;
    // c = 1 for cells and 0 for nodes: node i covers nodes i - h to i + h, 2h + 1 in all, cell i
    // drops the lowest.
    const int c = cells ? 1 : 0;
    const int px = nx - c, py = ny - c, pz = nz - c;
    Allocate(m, px, py, pz, cube);
    for (int q = 0; q < 10; ++q) {
      float* out = Array(m, q);
      for (int j = 0; j < py; ++j)
        for (int i = 0; i < px; ++i)
          for (int z = 0; z < nz; ++z) {
            float s = 0.0f;
            for (int y = std::max(0, j + c - hy); y <= std::min(j + hy, ny - 1); ++y)
              for (int x = std::max(0, i + c - hx); x <= std::min(i + hx, nx - 1); ++x)
                s = s + G(cube, q, x, y, z);
            for (int kk = std::max(0, z - hz); kk <= std::min(z + hz - c, pz - 1); ++kk)
              out[i + static_cast<long>(px) * (j + static_cast<long>(py) * kk)] += s;
          }
      Centre(m, q, static_cast<long>(px) * py * pz);
    }
  }

  // Eigenpairs of every entry through a freshly allocated matrix, written
  // into the flat layout.
  static void Decompose(MomentCube& m, long count, float* values, float* vectors)
  {
    for (long e = 0; e < count; ++e) {
      // A fresh 3 x 3 matrix indexed from 1 per entry; its columns hold the eigenvectors after
      // tqli.
      double** a = dmatrix(1, 3, 1, 3);
      double d[4], off[4];
      a[1][1] = m.it11[e], a[1][2] = m.it12[e], a[1][3] = m.it13[e];
      a[2][1] = m.it12[e], a[2][2] = m.it22[e], a[2][3] = m.it23[e];
      a[3][1] = m.it13[e], a[3][2] = m.it23[e], a[3][3] = m.it33[e];
      tred2(a, 3, d, off);
      tqli(d, off, 3, a);
      for (int k = 1; k <= 3; ++k) {
        // Eigenvalue k goes to slot k - 1 and column k of a becomes vector k - 1.
        values[3 * e + k - 1] = static_cast<float>(d[k]);
        for (int r = 1; r <= 3; ++r)
          vectors[9 * e + 3 * (k - 1) + r - 1] = static_cast<float>(a[r][k]);
      }
      free_dmatrix(a, 1, 3, 1, 3);
    }
  }

private:
  static float* Array(MomentCube& m, int q)
  {
    // Index q in moment order: mass, the three first moments, then it11, it12, it13, it22, it23,
    // it33.
    float* const arrays[] = {m.mass, m.fp1, m.fp2, m.fp3, m.it11, m.it12, m.it13, m.it22, m.it23, m.it33};
    return arrays[q];
  }

  static void Allocate(MomentCube& m, int px, int py, int pz, DataCube& cube)
  {
    Vector<int> size(3);
    size[1] = px;
    size[2] = py;
    size[3] = pz;
    m.SetCubeSizeAndSpaceing(size, cube.spacing);
    m.MallocMomentCube();
  }

  float G(DataCube& cube, int q, int x, int y, int z)
  {
    pos[1] = x;
    pos[2] = y;
    pos[3] = z;
    return integrands[q].g(cube(x, y, z), pos);
  }

  float Column(DataCube& cube, int q, int x, int y0, int y1, int z)
  {
    float s = 0.0f;
    for (int y = y0; y <= y1; ++y)
      s = s + G(cube, q, x, y, z);
    return s;
  }

  float Row(DataCube& cube, int q, int x0, int x1, int y, int z)
  {
    float s = 0.0f;
    for (int x = x0; x <= x1; ++x)
      s = s + G(cube, q, x, y, z);
    return s;
  }

  // Divides the first moments by the mass when it is non-zero, and removes from each second moment
  // the part of the centre, for it12 (fp1·fp2)·mass.
  static void Centre(MomentCube& m, int q, long count)
  {
    // The two first moments, numbered 1 to 3, whose product centres moment q; rows 0 to 3 are not
    // read.
    static const int kAxes[10][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1},
                                      {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
    float* out = Array(m, q);
    for (long e = 0; e < count; ++e) {
      if (q >= 1 && q <= 3 && m.mass[e] != 0.0f)
        out[e] /= m.mass[e];
      if (q >= 4)
        out[e] -= (Array(m, kAxes[q][0])[e] * Array(m, kAxes[q][1])[e]) * m.mass[e];
    }
  }

  MomentIntegrands integrands;
  Vector<int> pos;
};

#endif
