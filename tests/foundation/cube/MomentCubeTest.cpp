/*
 * Exercises MomentCube allocation: MallocMomentCube must create ten separate zeroed float arrays
 * covering every voxel, refuse a voxel count beyond int, and release the arrays already made when
 * a later one fails. Arrays gives the k-th array through its getter so each check loops over all
 * ten.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "foundation/cube/MomentCube.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Index 0 is the mass array, 1 to 3 the FP arrays and 4 to 9 the IT arrays; k must be 0 to 9.
float* Arrays(MomentCube& cube, int k)
{
  float* const arrays[] = {cube.GetMassPointer(), cube.GetFP1Pointer(),  cube.GetFP2Pointer(),
                           cube.GetFP3Pointer(),  cube.GetIT11Pointer(), cube.GetIT12Pointer(),
                           cube.GetIT13Pointer(), cube.GetIT22Pointer(), cube.GetIT23Pointer(),
                           cube.GetIT33Pointer()};
  return arrays[k];
}

void Shape(MomentCube& cube, int nx, int ny, int nz)
{
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({nx, ny, nz}), MakeVector<double>({1.0, 1.0, 1.0}));
}

TEST(MomentCube, MallocMomentCubeGivesTenDistinctZeroedArrays)
{
  MomentCube cube(3);
  EXPECT_EQ(cube.allocated, 0);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(Arrays(cube, k), nullptr);
  Shape(cube, 4, 5, 6);
  ASSERT_EQ(cube.MallocMomentCube(), 0);
  EXPECT_EQ(cube.allocated, 1);
  for (int k = 0; k < 10; ++k) {
    float* a = Arrays(cube, k);
    ASSERT_NE(a, nullptr);
    // A getter returns the same pointer on every call, and no two arrays share a pointer.
    EXPECT_EQ(Arrays(cube, k), a);
    for (int j = 0; j < k; ++j)
      EXPECT_NE(Arrays(cube, j), a);
    for (int i = 0; i < 120; ++i)
      ASSERT_EQ(a[i], 0.0f);
    // Writing the last of 120 floats checks that each array covers every voxel.
    a[119] = 1.0f;  // the whole extent is usable
  }
}

TEST(MomentCube, CubeWhoseVoxelCountExceedsIntIsRefused)
{
  MomentCube cube(3);
  Shape(cube, 2000, 2000, 2000);
  CaptureStdout();
  // 2000^3 exceeds the int range, so nothing is allocated and the mass pointer stays null.
  EXPECT_EQ(cube.MallocMomentCube(), 1003);
  EXPECT_NE(GetCapturedStdout().find("2000 2000 2000"), std::string::npos);
  EXPECT_EQ(cube.allocated, 0);
  EXPECT_EQ(cube.GetMassPointer(), nullptr);
}

// Ten arrays of 40 MB under an address-space cap of 100 MB: the third fails.
// The two made before must be released, or the 80 MB allocated afterwards
// would not fit.
TEST(MomentCube, PartlyFailedMallocMomentCubeFreesWhatItAllocated)
{
  SKIP_UNDER_ADDRESS_SANITIZER("a capped address space fails the sanitizer's own allocations");
  // With 1000 * 1000 * 10 voxels each array holds 10,000,000 floats; after the failure every
  // pointer must be null and two fresh arrays of that size must still fit under the cap.
  EXPECT_EXIT_WITH_STDOUT(
      {
        MomentCube cube(3);
        Shape(cube, 1000, 1000, 10);
        LimitAddressSpaceToCurrentPlus(100L << 20);
        const int status = cube.MallocMomentCube();
        bool ok = status == 1003 && cube.allocated == 0;
        for (int k = 0; k < 10; ++k)
          ok = ok && Arrays(cube, k) == nullptr;
        float* first = new (std::nothrow) float[10000000];
        float* second = new (std::nothrow) float[10000000];
        ok = ok && first != nullptr && second != nullptr;
        std::exit(ok ? 0 : 2);
      },
      0, "^No Memory left! Quit!\n$");
}

}  // namespace
