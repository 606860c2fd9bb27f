/*
 * Sets up, allocates and releases the ten per-voxel arrays of a moment cube, sized by the Volume
 * geometry it derives from. The constructor leaves every pointer null with allocated 0.
 * MallocMomentCube makes all ten arrays or none and then sets allocated to 1, the only state in
 * which the destructor deletes them.
 */
#include "foundation/cube/MomentCube.h"

#include <climits>
#include <cstdint>
#include <iostream>
#include <new>

MomentCube::MomentCube(int d)
    : Volume(d), allocated(0), mass(nullptr), fp1(nullptr), fp2(nullptr), fp3(nullptr),
      it11(nullptr), it12(nullptr), it13(nullptr), it22(nullptr), it23(nullptr), it33(nullptr)
{
}

MomentCube::~MomentCube()
{
  if (allocated != 1)
    return;
  float** arrays[] = {&mass, &fp1, &fp2, &fp3, &it11, &it12, &it13, &it22, &it23, &it33};
  for (float** a : arrays) {
    delete[] *a;
    *a = nullptr;
  }
}

int MomentCube::MallocMomentCube(bool zeroFilled)
{
  std::int64_t count = 1;
  // The product stops as soon as it leaves the int range: sizes 2000, 2000, 1000 give 4e9 and
  // return 1003.
  for (int i = 1; i <= dim; ++i) {
    count *= size.data[i];
    if (count > INT_MAX || count < 0)
      break;
  }
  if (count > INT_MAX || count < 0) {
    std::cout << "MomentCube::MallocMomentCube: Cannot allocate a moment cube of size";
    for (int i = 1; i <= dim; ++i)
      std::cout << " " << size.data[i];
    std::cout << "! Its number of voxels must lie in 0.." << INT_MAX << "." << std::endl;
    return 1003;
  }
  // A zero voxel count still allocates one value, so each pointer is non-null after success.
  const std::int64_t n = count == 0 ? 1 : count;
  float* fresh[10];
  bool ok = true;
  // After the first failure the rest stay null, so the cleanup below deletes only what was made.
  for (int k = 0; k < 10; ++k) {
    fresh[k] = !ok ? nullptr
               : zeroFilled ? new (std::nothrow) float[n]()
                            : new (std::nothrow) float[n];
    ok = ok && fresh[k] != nullptr;
  }
  if (!ok) {
    // Nothing half-made stays behind.
    for (float* a : fresh)
      delete[] a;
    std::cout << "No Memory left! Quit!" << std::endl;
    return 1003;
  }
  mass = fresh[0];
  fp1 = fresh[1];
  fp2 = fresh[2];
  fp3 = fresh[3];
  it11 = fresh[4];
  it12 = fresh[5];
  it13 = fresh[6];
  it22 = fresh[7];
  it23 = fresh[8];
  it33 = fresh[9];
  allocated = 1;
  return 0;
}
