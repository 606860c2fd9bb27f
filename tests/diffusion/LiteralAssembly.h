/*
 * Builds the reference system matrix on a grid of nx x ny x nz nodes with one trilinear element
 * per cell of eight nodes. The static tables give, for each corner of an element, up to two faces
 * it shares with a neighbouring corner; all twelve element edges occur once. Each face adds a flux
 * to the rows of its two corners, with one column per element corner. Afterwards every row of a
 * boundary node is doubled once per cube face the node lies on.
 */
#ifndef TESTS_DIFFUSION_LITERALASSEMBLY_H
#define TESTS_DIFFUSION_LITERALASSEMBLY_H

// The finite-volume assembly done the plain way, step by step as the method
// is written down: per element, owner corner, face and corner it computes the
// shape-function gradient from the face's point, sorts the eigenpairs,
// evaluates the diffusivities and adds the flux with the sparse matrix's
// accumulating insert. The fast assembly must leave the matrix bit for bit
// as this one does.

#include <cmath>
#include <utility>

#include "diffusion/Diffusivity.h"
#include "diffusion/FilterOptions.h"
#include "foundation/linearalgebra/SparseMatrix.h"

// Choices of the assembly: where the face points lie and how the three diffusivities are found.
struct LiteralSettings
{
  // 1 moves every face-point coordinate of 0.25 to 0 and of 0.75 to 1; any other value keeps the
  // centres as tabled.
  int ipFlag = 0;
  // When true, the three diffusivities are aniCoefficients as given and the eigenvalues are not
  // used.
  bool fixedCoefficients = true;
  float aniCoefficients[3] = {1.0f, 0.0f, 0.0f};
  DependenceType dependenceType = PERONA_MALIK;
  float lambda = 0.1f;
  int kindOfMoments = 0;  // 0 eigen data per element, 1 per node
};

// A's rows must already be sized with dims 1..3 equal to nx, ny, nz and are indexed from 1. values
// holds three floats per entry and vectors nine, eigenvector k at 9·m + 3·k.
inline void LiteralAssembly(SparseMatrix<float>& A, const float* values, const float* vectors,
                            const LiteralSettings& s)
{
  // Face point per corner p and face q in element coordinates; {-1, -1, -1} fills the second slot
  // of corners 4 to 7, which have one face only.
  static const float centres[8][2][3] = {
      {{0.5f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.5f}}, {{0.75f, 0.5f, 0.25f}, {0.75f, 0.25f, 0.5f}},
      {{0.25f, 0.5f, 0.25f}, {0.25f, 0.75f, 0.5f}}, {{0.5f, 0.75f, 0.25f}, {0.75f, 0.75f, 0.5f}},
      {{0.5f, 0.25f, 0.75f}, {-1, -1, -1}},         {{0.75f, 0.5f, 0.75f}, {-1, -1, -1}},
      {{0.25f, 0.5f, 0.75f}, {-1, -1, -1}},         {{0.5f, 0.75f, 0.75f}, {-1, -1, -1}}};
  // Face normal per corner and face, matching centres; the empty slots carry zeros.
  static const float normals[8][2][3] = {
      {{1, 0, 0}, {0, 0, 1}},  {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, 1}},
      {{-1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 0, 0}},
      {{0, -1, 0}, {0, 0, 0}}, {{-1, 0, 0}, {0, 0, 0}}};
  // Corner nb sharing the face; corners are numbered by bits, bit 0 for x, bit 1 for y, bit 2 for
  // z, and -1 marks no second face.
  static const int neighbours[8][2] = {{1, 4}, {3, 5}, {0, 6}, {2, 7},
                                       {5, -1}, {7, -1}, {4, -1}, {6, -1}};
  const int nx = A.rows.dims[1], ny = A.rows.dims[2], nz = A.rows.dims[3];
  // Emptying the row lengths makes the accumulating Add start from nothing.
  for (int i = 1; i <= A.rows.total; ++i)
    A.rows.data[i].length = 0;
  A.maxColumn = 0;

  for (int k = 0; k < nz - 1; ++k)
    for (int j = 0; j < ny - 1; ++j)
      for (int i = 0; i < nx - 1; ++i)
      {
        const int e = i + (nx - 1) * j + (nx - 1) * (ny - 1) * k;
        int node[8];
        for (int a = 0; a < 8; ++a)
          node[a] = 1 + (i + (a & 1)) + nx * (j + ((a >> 1) & 1)) + nx * ny * (k + ((a >> 2) & 1));
        for (int p = 0; p < 8; ++p)
        {
          // The eigen data of the element, or of the corner's node, counted from 0.
          const int m = s.kindOfMoments == 0 ? e : node[p] - 1;
          for (int q = 0; q < 2; ++q)
          {
            const int nb = neighbours[p][q];
            if (nb < 0)
              continue;
            float pt[3];
            for (int c = 0; c < 3; ++c)
            {
              pt[c] = centres[p][q][c];
              if (s.ipFlag == 1 && pt[c] == 0.25f)
                pt[c] = 0.0f;
              if (s.ipFlag == 1 && pt[c] == 0.75f)
                pt[c] = 1.0f;
            }
            const float* n = normals[p][q];
            for (int a = 0; a < 8; ++a)
            {
              const int o[3] = {a & 1, (a >> 1) & 1, (a >> 2) & 1};
              float f[3], sg[3];
              for (int c = 0; c < 3; ++c)
              {
                // Trilinear shape function of corner a and its gradient: for a = 0 at point (0.5,
                // 0.25, 0.25), f = (0.5, 0.75, 0.75) and g = (-0.5625, -0.375, -0.375).
                f[c] = o[c] == 1 ? pt[c] : 1.0f - pt[c];
                sg[c] = o[c] == 1 ? 1.0f : -1.0f;
              }
              const float g[3] = {sg[0] * f[1] * f[2], f[0] * sg[1] * f[2], f[0] * f[1] * sg[2]};

              float l[3] = {values[3 * m], values[3 * m + 1], values[3 * m + 2]};
              float v[3][3];
              for (int kk = 0; kk < 3; ++kk)
                for (int c = 0; c < 3; ++c)
                  v[kk][c] = vectors[9 * m + 3 * kk + c];
              // Three compare-swaps sort the eigenvalues descending and move each vector with its
              // value: (1, 3, 2) becomes (3, 1, 2), then (3, 2, 1).
              const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
              for (const auto& pr : pairs)
                if (l[pr[1]] > l[pr[0]])
                {
                  std::swap(l[pr[0]], l[pr[1]]);
                  for (int c = 0; c < 3; ++c)
                    std::swap(v[pr[0]][c], v[pr[1]][c]);
                }
              float d[3];
              if (s.fixedCoefficients)
                for (int c = 0; c < 3; ++c)
                  d[c] = s.aniCoefficients[c];
              else
              {
                const float sum = l[0] + l[1] + l[2];
                float cs, cl;
                // A sum within 1e-6 of zero takes cs = 1, cl = 0 rather than dividing by it.
                if (std::fabs(static_cast<double>(sum)) <= 1e-6)
                {
                  cs = 1.0f;
                  cl = 0.0f;
                }
                else
                {
                  // cs is three times the smallest eigenvalue over the sum, cl the gap between the
                  // two largest over it: (3, 2, 1) gives cs = 0.5, cl = 1/6.
                  cs = 3.0f * l[2] / sum;
                  cl = (l[0] - l[1]) / sum;
                }
                d[0] = 1.0f;
                d[1] = Diffusivity(s.dependenceType, cl, s.lambda);
                d[2] = Diffusivity(s.dependenceType, 1.0f - cs, s.lambda);
              }
              float w[3];
              for (int kk = 0; kk < 3; ++kk)
              {
                // Each sum is taken left to right one product at a time, so the float rounding
                // follows a fixed order.
                float dot = v[kk][0] * g[0];
                dot = dot + v[kk][1] * g[1];
                dot = dot + v[kk][2] * g[2];
                w[kk] = d[kk] * dot;
              }
              float F[3];
              for (int c = 0; c < 3; ++c)
              {
                F[c] = w[0] * v[0][c];
                F[c] = F[c] + w[1] * v[1][c];
                F[c] = F[c] + w[2] * v[2][c];
              }
              float fn = F[0] * n[0];
              fn = fn + F[1] * n[1];
              fn = fn + F[2] * n[2];
              // The flux enters the row of corner p and leaves the row of its neighbour, so the
              // two entries in column node[a] cancel.
              const float flux = 0.25f * fn;
              A.Add(node[p], node[a], flux);
              A.Add(node[nb], node[a], -flux);
            }
          }
        }
      }

  // Doubles every stored entry of the row of node (x, y, z).
  auto scale = [&](int x, int y, int z) {
    Line<float>& line = A.rows.data[1 + x + nx * y + nx * ny * z];
    for (int t = 1; t <= line.length; ++t)
      line.values[t] = line.values[t] * 2.0f;
  };
  // Nodes on an edge fall in two of these loops and corners in three, so their rows are multiplied
  // by 4 or 8.
  for (int z : {0, nz - 1})
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        scale(x, y, z);
  for (int x : {0, nx - 1})
    for (int y = 0; y < ny; ++y)
      for (int z = 0; z < nz; ++z)
        scale(x, y, z);
  for (int y : {0, ny - 1})
    for (int x = 0; x < nx; ++x)
      for (int z = 0; z < nz; ++z)
        scale(x, y, z);
}

#endif
