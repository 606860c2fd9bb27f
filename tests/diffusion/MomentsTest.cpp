/*
 * Tests the box-window moment routines. ComputeBoxMoments fills a MomentCube with each window's
 * mass, centre and tensor entries, and the Moments methods turn these into eigenpairs. Cell
 * windows take even sizes and give one result for each of the (nx-1)(ny-1)(nz-1) cells, while node
 * windows take odd sizes and give one result per voxel. Known answers come from uniform cubes, a
 * line and a single voxel. The tests also check refusal codes with results left at their presets,
 * a failed moment-cube allocation, the agreement of the Vector and flat layouts and of the two
 * plane-sum orders, a separate Jacobi decomposition, and bitwise equality of concurrent runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "MomentFixtures.h"
#include "diffusion/BoxMoments.h"
#include "diffusion/Moments.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// An axis of s voxels has s - 1 cells, with i running fastest. For a 20^3 cube, cell (9, 9, 9) is
// 9 + 19 * (9 + 19 * 9) = 3429.
long CellNumber(const DataCube& cube, int i, int j, int k)
{
  const long cx = cube.size[1] - 1, cy = cube.size[2] - 1;
  return i + cx * (j + cy * k);
}

// Moments of every cell of a box window of even sizes.
void CellMoments(DataCube& cube, int sx, int sy, int sz, MomentCube& m)
{
  // WindowAxis::Cells takes the axis's voxel count and the window size. The Running order is the
  // one compared with the direct order in MomentsAgreement.
  ASSERT_EQ(ComputeBoxMoments(cube, WindowAxis::Cells(cube.size[1], sx),
                              WindowAxis::Cells(cube.size[2], sy),
                              WindowAxis::Cells(cube.size[3], sz), PlaneSumOrder::Running, m),
            0);
}

class UniformCube : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ShapeCube(cube, 20, 20, 20);
    // With every voxel 1, the mass of a window is its clipped voxel count.
    cube.SetAll(1.0f);
  }
  DataCube cube;
};

TEST_F(UniformCube, CellWindowsOfTenHoldTheirClippedVoxelBoxes)
{
  MomentCube m(3);
  CellMoments(cube, 10, 10, 10, m);
  struct Case
  {
    int cell;
    float mass;
    float centre;  // of the voxels the window holds
    float variance;  // per axis, times the mass
  } cases[] = {{0, 216.0f, 2.5f, 630.0f}, {9, 1000.0f, 9.5f, 8250.0f}, {18, 216.0f, 16.5f, 630.0f}};
  for (const Case& c : cases) {
    const long e = CellNumber(cube, c.cell, c.cell, c.cell);
    EXPECT_EQ(m.mass[e], c.mass) << c.cell;
    EXPECT_EQ(m.fp1[e], c.centre) << c.cell;
    EXPECT_EQ(m.fp3[e], c.centre) << c.cell;
    EXPECT_EQ(m.it11[e], c.variance) << c.cell;
    EXPECT_EQ(m.it33[e], c.variance) << c.cell;
    EXPECT_EQ(m.it12[e], 0.0f) << c.cell;
    EXPECT_EQ(m.it23[e], 0.0f) << c.cell;
  }
}

TEST_F(UniformCube, InteriorCellHasThreeEqualEigenvaluesAndCornerCellItsSmallerOnes)
{
  Moments moments(&cube);
  FlatEigen eig(19L * 19 * 19);
  Volume window = BoxWindow(10, 10, 10);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), window), 0);
  for (int k = 0; k < 3; ++k) {
    // With equal diagonal entries and zero off-diagonal entries, the tensor's three eigenvalues
    // all equal its diagonal.
    EXPECT_EQ(eig.Value(CellNumber(cube, 9, 9, 9), k), 8250.0f);
    EXPECT_EQ(eig.Value(CellNumber(cube, 0, 0, 0), k), 630.0f);
  }
  // The window was moved over the cells and stays at the last one.
  EXPECT_EQ(window.start[1], 14);
  EXPECT_EQ(window.start[3], 14);
}

TEST(MomentsKnownAnswers, LineAlongXHasOneEigenvalueWithEigenvectorAlongX)
{
  DataCube cube;
  ShapeCube(cube, 16, 16, 16);
  for (int x = 0; x < 16; ++x)
    cube(x, 8, 8) = 1.0f;
  Moments moments(&cube);
  // There are 15 cells per axis for 16 voxels.
  FlatEigen eig(15L * 15 * 15);
  Volume window = BoxWindow(10, 10, 10);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), window), 0);
  const long e = CellNumber(cube, 7, 7, 7);  // ten voxels of the line: x = 3..12
  int nonZero = -1;
  for (int k = 0; k < 3; ++k) {
    if (eig.Value(e, k) != 0.0f) {
      EXPECT_EQ(nonZero, -1);
      nonZero = k;
    }
  }
  ASSERT_NE(nonZero, -1);
  EXPECT_EQ(eig.Value(e, nonZero), 82.5f);  // 10 (10^2 - 1) / 12
  // AbsCosine ignores the eigenvector's sign.
  EXPECT_NEAR(AbsCosine(eig.Vector(e, nonZero), {1.0, 0.0, 0.0}), 1.0, 1e-6);
}

TEST(MomentsKnownAnswers, SingleVoxelGivesTheZeroTensorWhereverItIsSeen)
{
  DataCube cube;
  ShapeCube(cube, 12, 12, 12);
  cube(5, 6, 7) = 3.0f;
  Moments moments(&cube);
  FlatEigen eig(11L * 11 * 11);
  Volume window = BoxWindow(4, 4, 4);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), window), 0);
  // No window holds more than the one voxel, so every tensor, and so every eigenvalue, is zero.
  for (float v : eig.values)
    EXPECT_EQ(v, 0.0f);
  MomentCube m(3);
  CellMoments(cube, 4, 4, 4, m);
  // A window of four around cell c covers voxels c - 1 to c + 2. Cell (5, 5, 5) therefore sees
  // 4..7 on each axis, including (5, 6, 7), while cell 0 sees only 0..2.
  const long seen = CellNumber(cube, 5, 5, 5);
  EXPECT_EQ(m.mass[seen], 3.0f);
  EXPECT_EQ(m.fp1[seen], 5.0f);
  EXPECT_EQ(m.fp2[seen], 6.0f);
  EXPECT_EQ(m.fp3[seen], 7.0f);
  // A window of zeros keeps its raw first moments: nothing is divided by 0.
  const long unseen = CellNumber(cube, 0, 0, 0);
  EXPECT_EQ(m.mass[unseen], 0.0f);
  EXPECT_EQ(m.fp1[unseen], 0.0f);
}

struct Refusal
{
  const char* operation;
  int sx, sy, sz;
  int expected;
};

// Any name other than fast2 or fast runs the node-window routine fast_all_inertian_values.
int RunBox(Moments& moments, const char* operation, FlatEigen& eig, Volume& window)
{
  const std::string op = operation;
  if (op == "fast2")
    return moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), window);
  if (op == "fast")
    return moments.elemwise_fast_all_inertian_values(eig.values.data(), eig.vectors.data(), window);
  return moments.fast_all_inertian_values(eig.values.data(), eig.vectors.data(), window);
}

TEST(MomentsRefusals, CellWindowsMustBeEvenAndNodeWindowsOddAndResultsStayUntouched)
{
  DataCube cube;
  ShapeCube(cube, 12, 12, 12);
  FillRandom(cube, 3);
  // The cell routines refuse any odd size with 6003, and the node routine refuses any even size
  // with 6002.
  const Refusal cases[] = {
      {"fast2", 9, 10, 10, 6003}, {"fast2", 10, 10, 9, 6003}, {"fast", 10, 9, 10, 6003},
      {"nodes", 10, 9, 9, 6002},  {"nodes", 9, 9, 4, 6002},   {"fast2", 10, 10, 10, 0},
      {"fast", 2, 4, 6, 0},       {"nodes", 9, 9, 9, 0},      {"nodes", 1, 3, 5, 0},
  };
  for (const Refusal& c : cases) {
    // A fresh Moments and fresh presets for each case let every refusal be checked against
    // untouched results.
    Moments moments(&cube);
    FlatEigen eig(12L * 12 * 12);
    Volume window = BoxWindow(c.sx, c.sy, c.sz);
    EXPECT_EQ(RunBox(moments, c.operation, eig, window), c.expected) << c.operation << c.sx << c.sy << c.sz;
    if (c.expected != 0) {
      for (float v : eig.values)
        ASSERT_EQ(v, -7.0f);
      // A start still at 0 shows that the refusal came before the window was moved.
      EXPECT_EQ(window.start[1], 0);
    }
  }
  Moments moments(&cube);
  FlatEigen eig(1);
  Volume flat(CUBE, 0, 0, 10, 10, 1.0, 1.0);
  // A 2D window on the 3D cube gives 4004 from both kinds of routine.
  EXPECT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), flat), 4004);
  EXPECT_EQ(moments.fast_all_inertian_values(eig.values.data(), eig.vectors.data(), flat), 4004);
}

// A cube of 2000^3 voxels whose moment cube cannot be addressed; its values
// are never allocated, so any use of them would crash.
class HugeCube : public ::testing::Test
{
protected:
  void SetUp() override
  {
    cube.SetCubeSizeAndSpaceing(MakeVector<int>({2000, 2000, 2000}), MakeVector<double>({1.0, 1.0, 1.0}));
  }
  DataCube cube;
};

TEST_F(HugeCube, WindowRefusalsComeBeforeAnyAllocationSoEarlyReturnsLeaveNothingBehind)
{
  Moments moments(&cube);
  FlatEigen eig(1);
  Volume odd = BoxWindow(9, 9, 9);
  Volume even = BoxWindow(10, 10, 10);
  CaptureStdout();
  EXPECT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), odd), 6003);
  EXPECT_EQ(moments.elemwise_fast_all_inertian_values(eig.values.data(), eig.vectors.data(), odd), 6003);
  EXPECT_EQ(moments.fast_all_inertian_values(eig.values.data(), eig.vectors.data(), even), 6002);
  // Nothing is printed, so no refusal reached the allocation, which would print its message.
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(HugeCube, FailedMomentCubeAllocationIsReportedUpAndNeverUsed)
{
  Moments moments(&cube);
  FlatEigen eig(1);
  Volume even = BoxWindow(10, 10, 10);
  Volume odd = BoxWindow(9, 9, 9);
  CaptureStdout();
  // Valid sizes reach the moment-cube allocation, which fails for 2000^3 and is returned as 1003
  // after its message is printed.
  EXPECT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), even), 1003);
  EXPECT_EQ(moments.fast_all_inertian_values(eig.values.data(), eig.vectors.data(), odd), 1003);
  EXPECT_NE(GetCapturedStdout().find("Cannot allocate a moment cube"), std::string::npos);
  EXPECT_EQ(eig.values[0], -7.0f);
}

TEST(MomentsLayouts, VectorArraysAndFlatArraysHoldTheSameEigenpairs)
{
  DataCube cube;
  ShapeCube(cube, 9, 8, 7);
  FillRandom(cube, 11);
  // The 9 x 8 x 7 cube has 8 x 7 x 6 cells.
  const long cells = 8L * 7 * 6;
  Moments moments(&cube);
  FlatEigen flat(cells);
  std::vector<Vector<float>> values(cells, Vector<float>(3)), vectors(cells, Vector<float>(9));
  Volume window = BoxWindow(4, 2, 6);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(flat.values.data(), flat.vectors.data(), window), 0);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(values.data(), vectors.data(), window), 0);
  for (long e = 0; e < cells; ++e)
    for (int k = 0; k < 3; ++k) {
      // The Vector entries are 1-based. Value k + 1 and vector entry 3k + r + 1 must match flat
      // entries k and 9e + 3k + r bit for bit.
      ASSERT_TRUE(SameBits(values[e][k + 1], flat.Value(e, k)));
      for (int r = 0; r < 3; ++r)
        ASSERT_TRUE(SameBits(vectors[e][3 * k + r + 1], flat.vectors[9 * e + 3 * k + r]));
    }
}

TEST(MomentsAgreement, BothCellOperationsGiveTheSameEigenvaluesUpToRounding)
{
  DataCube cube;
  ShapeCube(cube, 24, 20, 16);
  FillRandom(cube, 5);
  const long cells = 23L * 19 * 15;
  Moments moments(&cube);
  FlatEigen running(cells), direct(cells);
  Volume window = BoxWindow(6, 8, 4);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(running.values.data(), running.vectors.data(), window), 0);
  ASSERT_EQ(moments.elemwise_fast_all_inertian_values(direct.values.data(), direct.vectors.data(), window), 0);
  for (long e = 0; e < cells; ++e) {
    const auto a = running.SortedValues(e), b = direct.SortedValues(e);
    // Central moments cancel sums of order mass * coordinate^2.
    const double tolerance = 1e-5 * 255.0 * 6 * 8 * 4 * 24.0 * 24.0;
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(a[k], b[k], tolerance) << e;
  }
}

TEST(MomentsAgreement, EigenpairsMatchAnIndependentDecompositionOfEachTensor)
{
  DataCube cube;
  ShapeCube(cube, 14, 12, 10);
  FillRandom(cube, 9);
  MomentCube m(3);
  // The moment cube is built with the same 4 x 6 x 4 window, so Jacobi decomposes the tensors that
  // the eigenpairs come from.
  CellMoments(cube, 4, 6, 4, m);
  const long cells = 13L * 11 * 9;
  Moments moments(&cube);
  FlatEigen eig(cells);
  Volume window = BoxWindow(4, 6, 4);
  ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(eig.values.data(), eig.vectors.data(), window), 0);
  int comparedVectors = 0;
  for (long e = 0; e < cells; ++e) {
    const JacobiResult j = Jacobi({{{m.it11[e], m.it12[e], m.it13[e]},
                                    {m.it12[e], m.it22[e], m.it23[e]},
                                    {m.it13[e], m.it23[e], m.it33[e]}}});
    const auto values = eig.SortedValues(e);
    // The scale is the larger magnitude of the first and last Jacobi values, used for both value
    // and gap tolerances.
    const double scale = std::max(std::fabs(j.values[0]), std::fabs(j.values[2]));
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(values[k], j.values[k], 1e-5 * scale) << e;
    // Directions only where the eigenvalue stands apart from the others.
    for (int k = 0; k < 3; ++k) {
      double gap = scale;
      for (int l = 0; l < 3; ++l)
        if (l != k)
          gap = std::min(gap, std::fabs(j.values[k] - j.values[l]));
      // An eigenvalue within 5% of the scale of another has no well-defined eigenvector, so only
      // its value is checked.
      if (gap < 0.05 * scale)
        continue;
      for (int q = 0; q < 3; ++q)
        if (std::fabs(eig.Value(e, q) - j.values[k]) < 0.5 * gap) {
          ASSERT_NEAR(AbsCosine(eig.Vector(e, q), j.vectors[k]), 1.0, 1e-4) << e;
          ++comparedVectors;
        }
    }
  }
  // More comparisons than cells means that, on average, over one direction per cell was checked.
  EXPECT_GT(comparedVectors, static_cast<int>(cells));
}

TEST(MomentsThreads, ConcurrentComputationsGiveTheBitsOfALoneOne)
{
  DataCube cube;
  ShapeCube(cube, 16, 16, 16);
  FillRandom(cube, 21);
  const long cells = 15L * 15 * 15;
  FlatEigen alone(cells);
  {
    Moments moments(&cube);
    Volume window = BoxWindow(6, 6, 6);
    ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(alone.values.data(), alone.vectors.data(), window), 0);
  }
  // Each thread builds its own Moments on the shared cube and writes to its own FlatEigen.
  std::vector<FlatEigen> results(4, FlatEigen(cells));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cube, &results, t] {
      Moments moments(&cube);
      Volume window = BoxWindow(6, 6, 6);
      moments.elemwise_fast2_all_inertian_values(results[t].values.data(), results[t].vectors.data(), window);
    });
  for (std::thread& t : threads)
    t.join();
  for (const FlatEigen& r : results) {
    // Every result must equal the lone run byte for byte.
    EXPECT_EQ(std::memcmp(r.values.data(), alone.values.data(), sizeof(float) * r.values.size()), 0);
    EXPECT_EQ(std::memcmp(r.vectors.data(), alone.vectors.data(), sizeof(float) * r.vectors.size()), 0);
  }
}

TEST(MomentsNodes, NodeWindowOfThreeSumsTheNeighbourhoodClippedAtTheBorder)
{
  DataCube cube;
  ShapeCube(cube, 6, 6, 6);
  cube.SetAll(1.0f);
  MomentCube m(3);
  // Node windows of 3 in Direct order give one result per voxel of the 6^3 cube.
  ASSERT_EQ(ComputeBoxMoments(cube, WindowAxis::Nodes(6, 3), WindowAxis::Nodes(6, 3),
                              WindowAxis::Nodes(6, 3), PlaneSumOrder::Direct, m),
            0);
  // Node (2, 2, 2) sees 27 voxels. Node 0 sees 0..1 on each axis, 8 voxels. Node (5, 0, 3) sees 2
  // x 2 x 3 = 12.
  EXPECT_EQ(m.mass[2 + 6 * (2 + 6 * 2)], 27.0f);
  EXPECT_EQ(m.mass[0], 8.0f);
  EXPECT_EQ(m.mass[5 + 6 * (0 + 6 * 3)], 12.0f);
  // Node 0's window holds x = 0 and 1, so its centre is 0.5.
  EXPECT_EQ(m.fp1[0], 0.5f);
  // The offsets -1, 0 and 1 square to a sum of 2 along x, and each counts for the 9 voxels across
  // y and z.
  EXPECT_EQ(m.it11[2 + 6 * (2 + 6 * 2)], 18.0f);  // 27 * 2/3
}

}  // namespace
