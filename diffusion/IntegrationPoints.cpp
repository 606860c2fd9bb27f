/*
 * Copies a fixed per-corner table of dual-mesh faces into the caller's arrays. When ipFlag is 1,
 * each present face's point moves from its sub-face centre to an edge midpoint.
 */
#include "diffusion/IntegrationPoints.h"

#include <iostream>

namespace {

struct Face
{
  float point[3];
  float normal[3];
  int neighbour;
};

// Fills the second slot of corners 4..7. Its neighbour of -1 is the absence test below, so its
// point is never moved.
const Face kAbsent = {{-1.0f, -1.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, -1};

// Sub-face centres (flag 0), by owner corner.
const Face kFaces[8][2] = {
    {{{0.5f, 0.25f, 0.25f}, {1, 0, 0}, 1}, {{0.25f, 0.25f, 0.5f}, {0, 0, 1}, 4}},
    {{{0.75f, 0.5f, 0.25f}, {0, 1, 0}, 3}, {{0.75f, 0.25f, 0.5f}, {0, 0, 1}, 5}},
    {{{0.25f, 0.5f, 0.25f}, {0, -1, 0}, 0}, {{0.25f, 0.75f, 0.5f}, {0, 0, 1}, 6}},
    {{{0.5f, 0.75f, 0.25f}, {-1, 0, 0}, 2}, {{0.75f, 0.75f, 0.5f}, {0, 0, 1}, 7}},
    {{{0.5f, 0.25f, 0.75f}, {1, 0, 0}, 5}, kAbsent},
    {{{0.75f, 0.5f, 0.75f}, {0, 1, 0}, 7}, kAbsent},
    {{{0.25f, 0.5f, 0.75f}, {0, -1, 0}, 4}, kAbsent},
    {{{0.5f, 0.75f, 0.75f}, {-1, 0, 0}, 6}, kAbsent},
};

// Edge midpoints: the quarter coordinates move to the element's faces.
float ToEdge(float c)
{
  // Exact compares work because 0.25 and 0.75 are exact floats. For example, corner 0's first face
  // (0.5, 0.25, 0.25) becomes (0.5, 0, 0).
  if (c == 0.25f)
    return 0.0f;
  if (c == 0.75f)
    return 1.0f;
  return c;
}

}  // namespace

int fill_integration_points(int ipFlag, float ipCoord[8][2][3], float ipNormal[8][2][3],
                            int ipNeighbour[8][2])
{
  int result = 0;
  if (ipFlag != 0 && ipFlag != 1) {
    std::cout << "FV_3d27::Unknown kind of integration point flag specified!\n" << std::endl;
    // Filling still goes on with edges false, so a bad flag yields the flag-0 points.
    result = 1;
  }
  const bool edges = ipFlag == 1;
  for (int p = 0; p < 8; ++p)
    for (int f = 0; f < 2; ++f) {
      const Face& face = kFaces[p][f];
      const bool present = face.neighbour >= 0;
      for (int a = 0; a < 3; ++a) {
        ipCoord[p][f][a] = present && edges ? ToEdge(face.point[a]) : face.point[a];
        ipNormal[p][f][a] = face.normal[a];
      }
      ipNeighbour[p][f] = face.neighbour;
    }
  return result;
}
