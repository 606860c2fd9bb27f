#ifndef DIFFUSION_FOURIERMOMENTS_H
#define DIFFUSION_FOURIERMOMENTS_H

#include "foundation/cube/DataCube.h"
#include "foundation/cube/MomentCube.h"

// Mass, centre of mass (relative to the node) and central second moments
// of the window of every node of a 3-D cube, by periodic convolution with
// a 3-D real FFT: the window holds the offsets -h .. h per axis, each voxel
// weighted by `ballWeights` (a cube of 2h + 1 per axis) when given, else
// by 1. `moments` is sized to the cube and allocated here: 0, or 1003 when
// it cannot be. The cube's extents must be powers of two (at least 2) and
// at least 2h + 1; the working arrays' failed allocation ends the process.
int ComputeFourierMoments(DataCube& cube, int hx, int hy, int hz, const DataCube* ballWeights,
                          MomentCube& moments);

#endif
