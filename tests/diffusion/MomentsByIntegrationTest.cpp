/*
 * Checks the integration routines of Moments on small cubes. Eigenvalues and tensors from
 * integrating each node's window are compared with those from window sums and from the Fourier
 * route. A single voxel and a pair of voxels must give known centres and spreads, and bad inputs
 * must return their codes before any output is written. Results go into VectorEigen, whose 1-based
 * entries are preset to -7 so that an unwritten result shows. ExpectSameEigenvaluesInside visits
 * only nodes whose window lies wholly inside the cube, which is where the methods are required to
 * agree.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "diffusion/Moments.h"
#include "tests/diffusion/MomentFixtures.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The index runs with x fastest, and the products are taken in long. Example: nx = ny = 10 and (1,
// 2, 3) give 1 + 10 * (2 + 10 * 3) = 321.
long Node(int nx, int ny, int x, int y, int z)
{
  return x + static_cast<long>(nx) * (y + static_cast<long>(ny) * z);
}

// Per-node eigenpairs in the Vector layout, preset to a marker.
struct VectorEigen
{
  std::vector<Vector<float>> values, vectors;
  // Each node gets n values and n * n vector entries, indexed from 1 as the loops assume, all set
  // to -7 so a refused call can be shown to have written nothing.
  VectorEigen(long count, int n) : values(count, Vector<float>(n)), vectors(count, Vector<float>(n * n))
  {
    for (long e = 0; e < count; ++e) {
      for (int k = 1; k <= n; ++k)
        values[e][k] = -7.0f;
      for (int k = 1; k <= n * n; ++k)
        vectors[e][k] = -7.0f;
    }
  }
  // Only the first three values are read, so this assumes n = 3. Sorting lets results be compared
  // whatever order a method returns its eigenpairs in.
  std::array<double, 3> SortedValues(long e) const
  {
    std::array<double, 3> v = {values[e][1], values[e][2], values[e][3]};
    std::sort(v.begin(), v.end());
    return v;
  }
  // The tensor sum_k lambda_k v_k v_k^T, entry (r, c), 1-based.
  double Tensor(long e, int r, int c) const
  {
    double t = 0.0;
    // Eigenvector k occupies entries 3(k-1)+1 to 3(k-1)+3. Rebuilding the tensor compares results
    // independently of eigenvector sign and order, and checks the directions as well as the
    // values.
    for (int k = 1; k <= 3; ++k)
      t += values[e][k] * vectors[e][3 * (k - 1) + r] * vectors[e][3 * (k - 1) + c];
    return t;
  }
};

// Sums of order mass * coordinate^2 cancel in the central moments.
double Tolerance(double mass, int n) { return 1e-5 * mass * (1.0 + n * n); }

// The ascending eigenvalues of two results at every node of an n^3 cube
// that the window of half-widths (hx, hy, hz) sees whole; then check(e).
template <class A, class B, class Check>
void ExpectSameEigenvaluesInside(const A& a, const B& b, int n, int hx, int hy, int hz,
                                 double tolerance, Check check)
{
  // A node at x sees x - hx to x + hx, so x runs from hx to n - hx - 1. With n = 10 and hy = 2, y
  // runs over 2 to 7.
  for (int z = hz; z < n - hz; ++z)
    for (int y = hy; y < n - hy; ++y)
      for (int x = hx; x < n - hx; ++x) {
        const long e = Node(n, n, x, y, z);
        const auto va = a.SortedValues(e), vb = b.SortedValues(e);
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(va[k], vb[k], tolerance) << x << " " << y << " " << z;
        check(e);
      }
}

TEST(MomentsByIntegration, BoxWindowPerNodeAgreesWithTheWindowSumsOnInteriorNodes)
{
  const int n = 10;
  DataCube cube;
  ShapeCube(cube, n, n, n);
  FillRandom(cube, 5);
  Moments moments(&cube);
  const long nodes = static_cast<long>(n) * n * n;
  VectorEigen integrated(nodes, 3), summed(nodes, 3);
  // The interior check below uses half-widths 1, 2, 1 for this window. Each method gets its own
  // window because the position left in the first one is read at the end.
  Volume window = BoxWindow(3, 5, 3);
  ASSERT_EQ(moments.all_cube_inertian_values(integrated.values.data(), integrated.vectors.data(), window), 0);
  Volume window2 = BoxWindow(3, 5, 3);
  ASSERT_EQ(moments.fast_all_inertian_values(summed.values.data(), summed.vectors.data(), window2), 0);
  // 255 times the 45 voxels of a 3 x 5 x 3 window is 11475, and with n = 10 Tolerance gives 1e-5 *
  // 11475 * 101, about 11.6.
  const double tolerance = Tolerance(255.0 * 45, n);
  // Besides the eigenvalues, every node also compares all nine entries of the rebuilt tensors.
  ExpectSameEigenvaluesInside(integrated, summed, n, 1, 2, 1, tolerance, [&](long e) {
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c)
        ASSERT_NEAR(integrated.Tensor(e, r, c), summed.Tensor(e, r, c), tolerance);
  });
  // The window is left centred on the last node.
  EXPECT_EQ(window.start[1], n - 1 - 1);
  EXPECT_EQ(window.start[2], n - 1 - 2);
}

TEST(MomentsByIntegration, BallWindowPerNodeAgreesWithTheFourierMomentsOnInteriorNodes)
{
  const int n = 16;
  DataCube cube;
  ShapeCube(cube, n, n, n);
  FillRandom(cube, 11);
  Moments moments(&cube);
  const long nodes = static_cast<long>(n) * n * n;
  VectorEigen integrated(nodes, 3);
  FlatEigen fourier(nodes);
  Volume ball = BallWindow(0, 0, 0, 1, 2, 1);
  // Text printed by the two calls is captured and dropped.
  CaptureStdout();
  ASSERT_EQ(moments.all_inertian_values(integrated.values.data(), integrated.vectors.data(), ball), 0);
  Volume ball2 = BallWindow(0, 0, 0, 1, 2, 1);
  // The Fourier route takes the extents n, n, n and writes FlatEigen's flat layout, so the
  // comparison mixes both result types through their SortedValues.
  ASSERT_EQ(moments.fourier_all_inertian_values(fourier.values.data(), fourier.vectors.data(), ball2, n, n, n), 0);
  GetCapturedStdout();
  // Only eigenvalues are compared here; the check callback does nothing.
  ExpectSameEigenvaluesInside(integrated, fourier, n, 1, 2, 1, Tolerance(255.0 * 45, n),
                              [](long) {});
}

TEST(MomentsByIntegration, SingleBrightVoxelHasItsPositionAsCentreAndNoSpread)
{
  DataCube cube;
  ShapeCube(cube, 8, 8, 8);
  cube(3, 4, 5) = 7.0f;
  Moments moments(&cube);
  // The window holds voxel (3, 4, 5), so its centre of mass is that voxel's position and its mass
  // is 7.
  Volume window(CUBE, 1, 2, 3, 5, 5, 5, 1.0, 1.0, 1.0);
  Vector<float> point(3);
  // The preset -1 makes an unwritten mass fail the check.
  float mass = -1.0f;
  ASSERT_EQ(moments.focal_point(point, window, mass), 0);
  EXPECT_EQ(mass, 7.0f);
  EXPECT_EQ(point[1], 3.0f);
  EXPECT_EQ(point[2], 4.0f);
  EXPECT_EQ(point[3], 5.0f);
  Vector<float> tensor(9);
  // Every coordinate of the one lit voxel equals the centre, so all second central moments are
  // zero.
  ASSERT_EQ(moments.inertian_tensor(tensor, window), 0);
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(tensor[i], 0.0f) << i;
  // inertian_tensor leaves the centre it used in focalPoint.
  EXPECT_EQ(moments.focalPoint[1], 3.0f);
  EXPECT_EQ(moments.focalPoint[3], 5.0f);

  // A window of zeros: mass 0, the centre the raw (zero) integrals.
  Volume empty(CUBE, 5, 0, 0, 3, 3, 3, 1.0, 1.0, 1.0);
  // The expected centre of 0 shows that the zero integrals are not divided by the zero mass.
  ASSERT_EQ(moments.focal_point(point, empty, mass), 0);
  EXPECT_EQ(mass, 0.0f);
  EXPECT_EQ(point[1], 0.0f);
  ASSERT_EQ(moments.inertian_tensor(tensor, empty), 0);
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(tensor[i], 0.0f) << i;
}

TEST(MomentsByIntegration, TwoDimensionalPairHasItsMidpointAndSpreadAlongX)
{
  // A two-dimensional cube of 5 x 3 voxels with two lit voxels on row y = 1.
  DataCube cube(2);
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({5, 3}), MakeVector<double>({1.0, 1.0}));
  cube.MallocCube();
  cube(1, 1) = 1.0f;
  cube(3, 1) = 1.0f;
  Moments moments(&cube);
  Volume window(CUBE, 0, 0, 5, 3, 1.0, 1.0);
  Vector<float> point(2);
  float mass = 0.0f;
  ASSERT_EQ(moments.focal_point(point, window, mass), 0);
  EXPECT_EQ(mass, 2.0f);
  // The midpoint of x = 1 and x = 3 is 2, and both voxels lie at y = 1.
  EXPECT_EQ(point[1], 2.0f);
  EXPECT_EQ(point[2], 1.0f);
  Vector<float> values(2), vectors(4);
  // Each voxel lies 1 from the centre along x, so the xx entry is 1 + 1 = 2 and the yy and xy
  // entries are 0, giving eigenvalues 0 and 2.
  ASSERT_EQ(moments.inertian_values(values, vectors, window), 0);
  std::array<float, 2> sorted = {values[1], values[2]};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_FLOAT_EQ(sorted[0], 0.0f);
  EXPECT_FLOAT_EQ(sorted[1], 2.0f);
  // Eigenvector k of a 2D result occupies entries 2(k-1)+1 and 2(k-1)+2.
  const int k = values[1] > values[2] ? 1 : 2;  // the eigenvector of 2 is the x axis
  EXPECT_FLOAT_EQ(std::fabs(vectors[2 * (k - 1) + 1]), 1.0f);
  EXPECT_FLOAT_EQ(vectors[2 * (k - 1) + 2], 0.0f);
}

TEST(MomentsByIntegration, RefusalsComeBeforeAnythingIsChanged)
{
  DataCube cube;
  ShapeCube(cube, 6, 6, 6);
  FillRandom(cube, 3);
  Moments moments(&cube);
  Volume window = BoxWindow(3, 3, 3);
  Volume flat(CUBE, 0, 0, 3, 3, 1.0, 1.0);
  Vector<float> p2(2), p3(3), t4(4), t9(9), v3(3), v9(9);
  float mass = 0.0f;
  // The expected codes are 4004 for a window of another dimension than the cube and 6001 for an
  // output Vector of the wrong length.
  EXPECT_EQ(moments.focal_point(p3, flat, mass), 4004);
  EXPECT_EQ(moments.focal_point(p2, window, mass), 6001);
  EXPECT_EQ(moments.inertian_tensor(t9, flat), 4004);
  EXPECT_EQ(moments.inertian_tensor(t4, window), 6001);
  EXPECT_EQ(moments.inertian_values(v3, v9, flat), 4004);
  EXPECT_EQ(moments.inertian_values(p2, v9, window), 6001);
  EXPECT_EQ(moments.inertian_values(v3, t4, window), 6001);

  VectorEigen eigen(216, 3);
  // An even size along y makes the node-window methods return 6002.
  Volume even = BoxWindow(3, 4, 3);
  EXPECT_EQ(moments.all_cube_inertian_values(eigen.values.data(), eigen.vectors.data(), even), 6002);
  EXPECT_EQ(moments.all_inertian_values(eigen.values.data(), eigen.vectors.data(), even), 6002);
  EXPECT_EQ(moments.all_inertian_values(eigen.values.data(), eigen.vectors.data(), flat), 4004);
  // Every preset survives, so none of the refused calls wrote a result.
  for (long e = 0; e < 216; ++e)
    ASSERT_EQ(eigen.values[e][1], -7.0f);

  DataCube odd;
  // A cube of dimension 4 with no sizes set; every method is expected to return 4003 for it.
  odd.dim = 4;
  Moments other(&odd);
  Volume window4(4);
  EXPECT_EQ(other.focal_point(p3, window4, mass), 4003);
  EXPECT_EQ(other.inertian_tensor(t9, window4), 4003);
  EXPECT_EQ(other.inertian_values(v3, v9, window4), 4003);
  EXPECT_EQ(other.all_inertian_values(eigen.values.data(), eigen.vectors.data(), window4), 4003);
}

// Mended: a failed integration of the mass kept the previous window's centre
// of mass, centred the new window's integrals on it, and reported success.
TEST(MomentsByIntegrationFault, FailedMassIntegrationLeavesTheTensorZeroAndReturnsItsCode)
{
  DataCube cube;
  ShapeCube(cube, 6, 6, 6);
  FillRandom(cube, 9);
  Moments moments(&cube);
  Volume good = BoxWindow(3, 3, 3);
  Vector<float> tensor(9), values(3), vectors(9);
  ASSERT_EQ(moments.inertian_tensor(tensor, good), 0);
  // The good call leaves a nonzero centre, so the zero checks below show that the centre was
  // cleared.
  ASSERT_NE(moments.focalPoint[1], 0.0f);

  // A ball whose weights cannot be held: its mass cannot be integrated.
  Volume unknown = BallWindow(3, 3, 3, 2000, 2000, 2000);
  CaptureStdout();
  // The failed mass integration is reported as 1003, and the tensor is left at zero.
  EXPECT_EQ(moments.inertian_tensor(tensor, unknown), 1003);
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(tensor[i], 0.0f) << i;
  EXPECT_EQ(moments.focalPoint[1], 0.0f);
  EXPECT_EQ(moments.focalPoint[2], 0.0f);
  EXPECT_EQ(moments.focalPoint[3], 0.0f);
  // The preset shows whether inertian_values wrote anything before failing.
  values[1] = -7.0f;
  EXPECT_EQ(moments.inertian_values(values, vectors, unknown), 1003);
  EXPECT_EQ(values[1], -7.0f);
  Vector<float> point(3);
  float mass = 0.0f;
  EXPECT_EQ(moments.focal_point(point, unknown, mass), 1003);

  VectorEigen eigen(216, 3);
  EXPECT_EQ(moments.all_inertian_values(eigen.values.data(), eigen.vectors.data(), unknown), 1003);
  GetCapturedStdout();
  // Node 1 still holds its preset, so all_inertian_values returned without writing it.
  EXPECT_EQ(eigen.values[1][1], -7.0f);
}

TEST(MomentsByIntegrationDeathTest, TwoDimensionalMassErrorEndsTheProcessAfterItsText)
{
  DataCube cube(2);
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({4, 4}), MakeVector<double>({1.0, 1.0}));
  cube.MallocCube();
  Moments moments(&cube);
  // A ball whose weights cannot be held.
  Volume unknown(BALL, 1, 1, 50000, 50000, 1.0, 1.0);
  Vector<float> tensor(4);
  // In two dimensions the same failure ends the process with status 1 after printing
  // datacube:CANTMALLOC, instead of returning 1003 as the 3D calls do.
  EXPECT_EXIT_WITH_STDOUT(moments.inertian_tensor(tensor, unknown), 1, "datacube:CANTMALLOC");
  Vector<float> point(2);
  float mass = 0.0f;
  EXPECT_EXIT_WITH_STDOUT(moments.focal_point(point, unknown, mass), 1, "datacube:CANTMALLOC");
}

}  // namespace
