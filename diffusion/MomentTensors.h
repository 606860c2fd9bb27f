#ifndef DIFFUSION_MOMENTTENSORS_H
#define DIFFUSION_MOMENTTENSORS_H

#include "foundation/cube/MomentCube.h"
#include "foundation/containers/SystemVector.h"

// The ten arrays of a moment cube in moment order q (mass, fp1..fp3,
// it11, it12, it13, it22, it23, it33).
struct MomentArrays
{
  float* q[10];
  explicit MomentArrays(MomentCube& cube);
};

// Raw sums to centre of mass and central second moments: the first moments
// are divided by the mass where it is not 0, then it_ab -= (fp_a fp_b) mass.
void CentreMoments(MomentArrays& m, long count);

// Registers the decomposition runs its matrices side by side in: the widest
// this processor has, or SSE2's (tests compare the two).
enum class LaneWidth { Widest, Sse2 };

// Eigenpairs of the tensors of entries 0 .. count - 1, in entry order, into
// the caller's arrays (layouts as described in Moments.h).
void DecomposeTensors(const MomentArrays& m, long count, float* values, float* vectors,
                      LaneWidth width = LaneWidth::Widest);
void DecomposeTensors(const MomentArrays& m, long count, Vector<float>* values,
                      Vector<float>* vectors);

#endif
