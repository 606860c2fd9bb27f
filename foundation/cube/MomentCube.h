#ifndef FOUNDATION_MOMENTCUBE_H
#define FOUNDATION_MOMENTCUBE_H

#include "foundation/cube/Volume.h"

// Per grid point of the volume: the mass, the three first moments and the six
// distinct second moments, each in DataCube order (x fastest).
class MomentCube : public Volume
{
public:
  int allocated;
  float* mass;
  float* fp1;
  float* fp2;
  float* fp3;
  float* it11;
  float* it12;
  float* it13;
  float* it22;
  float* it23;
  float* it33;

  explicit MomentCube(int d);
  MomentCube(const MomentCube&) = delete;
  MomentCube& operator=(const MomentCube&) = delete;
  ~MomentCube();

  // Ten zero-filled arrays of the product of size[1..dim] values; 0 or 1003.
  // Without zeroFilled the values are left unset, for a caller that writes
  // every one of them.
  int MallocMomentCube(bool zeroFilled = true);

  float* GetMassPointer() { return mass; }
  float* GetFP1Pointer() { return fp1; }
  float* GetFP2Pointer() { return fp2; }
  float* GetFP3Pointer() { return fp3; }
  float* GetIT11Pointer() { return it11; }
  float* GetIT12Pointer() { return it12; }
  float* GetIT13Pointer() { return it13; }
  float* GetIT22Pointer() { return it22; }
  float* GetIT23Pointer() { return it23; }
  float* GetIT33Pointer() { return it33; }
};

#endif
