#ifndef DIFFUSION_WIDEELEMENTASSEMBLY_H
#define DIFFUSION_WIDEELEMENTASSEMBLY_H

#include "diffusion/DiffusionAxes.h"

// The finite-volume assembly of one element in 512-bit registers: the
// element's faces two by two in sixteen lanes (face A's eight corners, then
// face B's), each lane running FaceFluxes' operations in their order with the
// face's gradient and normal components per lane instead of broadcast; then
// each corner's row gathers its eight entries, adds the element's terms in
// the order of the plain assembly and scatters them back. Every matrix entry
// receives the same additions in the same order as from the per-face
// assembly, so the bits are the same; what goes is a load and a store per
// addition and half of the flux arithmetic.
class WideElementAssembly
{
public:
  static const int kCorners = 8;
  static const int kFacesPerCorner = 2;
  static const int kFaces = kCorners * kFacesPerCorner;

  // Whether the processor has the registers (AVX-512 F and VL).
  static bool Available();

  // Face q of owner corner p: gradient[p][q][c][a] of corner a's shape
  // function, unit normal[p][q], neighbour[p][q] (the corner across the
  // face, -1 for no face).
  WideElementAssembly(const float (&gradient)[kCorners][kFacesPerCorner][3][kCorners],
                      const float (&normal)[kCorners][kFacesPerCorner][3],
                      const int (&neighbour)[kCorners][kFacesPerCorner]);

  // Adds the element's fluxes under the axes into the rows of its corners:
  // rowValues[r] is corner r's row, cornerSlots[r][a] the position in it of
  // corner a's entry. Only where Available().
  void Add(const DiffusionAxes& axes, float* const* rowValues,
           const int* const* cornerSlots) const;

private:
  static const int kPairLanes = 2 * kCorners;
  // Face pairs: face index p * kFacesPerCorner + q of each half (the second
  // -1 after an odd last face, whose lanes it repeats), with the gradient
  // and normal components per lane.
  int pairCount;
  int pairFace[kFaces / 2][2];
  float g[kFaces / 2][3][kPairLanes];
  float n[kFaces / 2][3][kPairLanes];
  // Additions into corner r's row in the plain order: the face's fluxes, or
  // (index + kFaces) their negations when r is the corner across the face.
  int termCount[kCorners];
  int term[kCorners][kFaces];
};

#endif
