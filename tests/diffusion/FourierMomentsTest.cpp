#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MomentFixtures.h"
#include "diffusion/BoxMoments.h"
#include "diffusion/FourierMoments.h"
#include "diffusion/MomentIntegrands.h"
#include "diffusion/Moments.h"
#include "diffusion/NumericalArrays.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

long Node(int nx, int ny, int x, int y, int z) { return x + static_cast<long>(nx) * (y + static_cast<long>(ny) * z); }

TEST(FourierTransform, ForwardThenInverseGivesTheDataBackScaledByHalfTheCount)
{
  const int n1 = 8, n2 = 4, n3 = 16;
  float*** data = f3tensor(1, n1, 1, n2, 1, n3);
  float** speq = matrix(1, n1, 1, 2 * n2);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> original;
  for (int i = 1; i <= n1; ++i)
    for (int j = 1; j <= n2; ++j)
      for (int k = 1; k <= n3; ++k)
        original.push_back(data[i][j][k] = u(rng));
  Moments::rlft3(data, speq, n1, n2, n3, 1);
  Moments::rlft3(data, speq, n1, n2, n3, -1);
  const float scale = n1 * n2 * n3 / 2.0f;
  long idx = 0;
  for (int i = 1; i <= n1; ++i)
    for (int j = 1; j <= n2; ++j)
      for (int k = 1; k <= n3; ++k)
        ASSERT_NEAR(data[i][j][k] / scale, original[idx++], 1e-5);
  free_matrix(speq, 1, n1, 1, 2 * n2);
  free_f3tensor(data, 1, n1, 1, n2, 1, n3);
}

TEST(FourierTransform, ConstantDataHasOnlyItsMeanComponent)
{
  const int n = 8;
  float*** data = f3tensor(1, n, 1, n, 1, n);
  float** speq = matrix(1, n, 1, 2 * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k)
        data[i][j][k] = 2.0f;
  Moments::rlft3(data, speq, n, n, n, 1);
  EXPECT_NEAR(data[1][1][1], 2.0f * n * n * n, 1e-3);
  double rest = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k)
        rest += (i == 1 && j == 1 && k == 1) ? 0.0 : std::fabs(data[i][j][k]);
  EXPECT_LT(rest, 1e-2);
  free_matrix(speq, 1, n, 1, 2 * n);
  free_f3tensor(data, 1, n, 1, n, 1, n);
}

TEST(FourierTransformDeathTest, DataThatIsNotOneBlockIsRefused)
{
  EXPECT_EXIT(
      {
        float*** data = f3tensor(1, 2, 1, 2, 1, 4);
        float** speq = matrix(1, 2, 1, 4);
        // The last row lives in a block of its own.
        data[2][2] = new float[5];
        Moments::rlft3(data, speq, 2, 2, 4, 1);
      },
      ::testing::ExitedWithCode(1), "rlft3: problem with dimensions or contiguity of data array\n");
}

class RandomCube16 : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ShapeCube(cube, 16, 16, 16);
    FillRandom(cube, 77);
  }
  DataCube cube;
};

// Sums of order mass * coordinate^2 cancel in the central moments; the
// transforms add rounding of the order of the whole image's energy.
void ExpectMomentsNear(MomentCube& fourier, MomentCube& direct, long node, int x, int y, int z)
{
  const double mass = direct.mass[node];
  EXPECT_NEAR(fourier.mass[node], mass, 1e-4 * mass);
  EXPECT_NEAR(fourier.fp1[node] + x, direct.fp1[node], 1e-3);
  EXPECT_NEAR(fourier.fp2[node] + y, direct.fp2[node], 1e-3);
  EXPECT_NEAR(fourier.fp3[node] + z, direct.fp3[node], 1e-3);
  const double tolerance = 1e-5 * mass * (1.0 + 16.0 * 16.0);
  for (int q = 4; q < 10; ++q)
    EXPECT_NEAR(MomentArray(fourier, q)[node], MomentArray(direct, q)[node], tolerance) << q;
}

TEST_F(RandomCube16, BoxWindowMomentsAgreeWithTheDirectSumsOnInteriorNodes)
{
  MomentCube fourier(3), direct(3);
  ASSERT_EQ(ComputeFourierMoments(cube, 1, 2, 1, nullptr, fourier), 0);
  ASSERT_EQ(ComputeBoxMoments(cube, WindowAxis::Nodes(16, 3), WindowAxis::Nodes(16, 5),
                              WindowAxis::Nodes(16, 3), PlaneSumOrder::Direct, direct),
            0);
  for (int z = 1; z < 15; ++z)
    for (int y = 2; y < 14; ++y)
      for (int x = 1; x < 15; ++x)
        ExpectMomentsNear(fourier, direct, Node(16, 16, x, y, z), x, y, z);
}

TEST_F(RandomCube16, BoxWindowEigenvaluesAgreeWithTheNodeOperationOnInteriorNodes)
{
  const long nodes = 16L * 16 * 16;
  FlatEigen fourier(nodes), direct(nodes);
  Moments moments(&cube);
  Volume window = BoxWindow(3, 3, 3);
  ASSERT_EQ(moments.fourier_all_inertian_values(fourier.values.data(), fourier.vectors.data(), window, 16, 16, 16), 0);
  ASSERT_EQ(moments.fast_all_inertian_values(direct.values.data(), direct.vectors.data(), window), 0);
  for (int z = 1; z < 15; ++z)
    for (int y = 1; y < 15; ++y)
      for (int x = 1; x < 15; ++x) {
        const long e = Node(16, 16, x, y, z);
        const auto a = fourier.SortedValues(e), b = direct.SortedValues(e);
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(a[k], b[k], 1e-5 * 255.0 * 27 * (1.0 + 15.0 * 15.0)) << x << " " << y << " " << z;
      }
}

TEST_F(RandomCube16, BallWindowMomentsAgreeWithTheWeightedIntegration)
{
  Integration integration(&cube, nullptr);
  Volume ball = BallWindow(0, 0, 0, 2, 3, 2);
  CaptureStdout();
  ASSERT_EQ(integration.computeBallWeights3d(ball), 0);
  GetCapturedStdout();
  MomentCube fourier(3);
  ASSERT_EQ(ComputeFourierMoments(cube, 2, 3, 2, &integration.weights, fourier), 0);

  MomentIntegrands integrands;
  const int axes[10][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
  const int points[][3] = {{2, 3, 2}, {8, 8, 8}, {13, 12, 5}, {5, 9, 13}};
  for (const auto& p : points) {
    Volume window = BallWindow(p[0], p[1], p[2], 2, 3, 2);
    double sums[10];
    for (int q = 0; q < 10; ++q) {
      integration.SetIntegrant(&integrands[q]);
      float s = 0.0f;
      ASSERT_EQ(integration.execute(s, window), 0);
      sums[q] = s;
    }
    const long node = Node(16, 16, p[0], p[1], p[2]);
    const double m = sums[0];
    EXPECT_NEAR(fourier.mass[node], m, 1e-4 * m);
    const double centre[4] = {0.0, sums[1] / m, sums[2] / m, sums[3] / m};
    for (int a = 1; a <= 3; ++a)
      EXPECT_NEAR(MomentArray(fourier, a)[node] + p[a - 1], centre[a], 1e-3);
    for (int q = 4; q < 10; ++q) {
      const double central = sums[q] - centre[axes[q][0]] * centre[axes[q][1]] * m;
      EXPECT_NEAR(MomentArray(fourier, q)[node], central, 1e-5 * m * (1.0 + 16.0 * 16.0)) << q;
    }
  }
}

TEST(FourierMoments, BorderNodesSeeTheOppositeFace)
{
  DataCube cube;
  ShapeCube(cube, 16, 8, 4);
  cube(0, 0, 0) = 1.0f;
  MomentCube fourier(3);
  ASSERT_EQ(ComputeFourierMoments(cube, 1, 1, 1, nullptr, fourier), 0);
  EXPECT_NEAR(fourier.mass[Node(16, 8, 15, 7, 3)], 1.0, 1e-6);
  EXPECT_NEAR(fourier.fp1[Node(16, 8, 15, 7, 3)], 1.0, 1e-5);  // one step ahead, across the face
  EXPECT_NEAR(fourier.mass[Node(16, 8, 2, 0, 0)], 0.0, 1e-6);
}

TEST(FourierMoments, UniformBallInteriorHasEqualEigenvalues)
{
  DataCube cube;
  ShapeCube(cube, 16, 16, 16);
  cube.SetAll(1.0f);
  const long nodes = 16L * 16 * 16;
  FlatEigen eig(nodes);
  Moments moments(&cube);
  Volume ball = BallWindow(0, 0, 0, 2, 2, 2);
  CaptureStdout();
  ASSERT_EQ(moments.fourier_all_inertian_values(eig.values.data(), eig.vectors.data(), ball, 16, 16, 16), 0);
  EXPECT_EQ(GetCapturedStdout(), "calculate weights for sphere integration...done\n");
  const auto v = eig.SortedValues(Node(16, 16, 5, 6, 7));
  EXPECT_NEAR(v[0], v[2], 1e-3 * v[2]);
  EXPECT_GT(v[0], 10.0);
  // Same radii on the same object: the weights are not computed again.
  CaptureStdout();
  ASSERT_EQ(moments.fourier_all_inertian_values(eig.values.data(), eig.vectors.data(), ball, 16, 16, 16), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
}

struct FourierRefusal
{
  const char* name;
  int nx, ny, nz;  // cube
  GeometryType type;
  int sx, sy, sz;  // sizes, or radii of a ball
  int args[3];  // sizes handed to the operation; 0 for the cube's
  int expected;
};

// Each case returns its status; a refusal prints nothing and leaves the
// results untouched (it comes before any allocation).
template <std::size_t N>
void ExpectRefusals(const FourierRefusal (&cases)[N])
{
  for (const FourierRefusal& c : cases) {
    DataCube cube;
    ShapeCube(cube, c.nx, c.ny, c.nz);
    FillRandom(cube, 3);
    const long nodes = static_cast<long>(c.nx) * c.ny * c.nz;
    FlatEigen eig(nodes);
    Moments moments(&cube);
    Volume window(c.type, 0, 0, 0, c.sx, c.sy, c.sz, 1.0, 1.0, 1.0);
    CaptureStdout();
    const int status = moments.fourier_all_inertian_values(
        eig.values.data(), eig.vectors.data(), window, c.args[0] ? c.args[0] : c.nx,
        c.args[1] ? c.args[1] : c.ny, c.args[2] ? c.args[2] : c.nz);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(status, c.expected) << c.name;
    if (c.expected != 0) {
      EXPECT_EQ(out, "") << c.name;
      for (float v : eig.values)
        ASSERT_EQ(v, -7.0f) << c.name;
    }
  }
}

TEST(FourierMoments, RefusalsComeBeforeAnyAllocationSoEarlyReturnsLeaveNothingBehind)
{
  const FourierRefusal cases[] = {
      {"12 is no power of two", 12, 16, 16, BALL, 2, 2, 2, {0, 0, 0}, 6004},
      {"1 is no power of two", 1, 16, 16, BALL, 0, 0, 0, {0, 0, 0}, 6004},
      {"sizes differ from the cube", 16, 16, 16, BALL, 2, 2, 2, {16, 16, 8}, 6004},
      {"even box", 16, 16, 16, CUBE, 3, 4, 3, {0, 0, 0}, 6002},
  };
  ExpectRefusals(cases);
}

TEST(FourierMoments, WindowWiderThanTheCubeIsRefusedInsteadOfWrappingOffsetsOntoEachOther)
{
  const FourierRefusal cases[] = {
      {"ball wider than the cube", 16, 16, 8, BALL, 2, 2, 4, {0, 0, 0}, 8003},
      {"box wider than the cube", 8, 8, 8, CUBE, 9, 3, 3, {0, 0, 0}, 8003},
      {"ball as wide as allowed", 16, 16, 8, BALL, 7, 2, 3, {0, 0, 0}, 0},
  };
  ExpectRefusals(cases);
}

TEST(FourierMoments, FailedMomentCubeAllocationIsReportedUpAndNeverUsed)
{
  // 2048^3 nodes exceed what a moment cube can address; the cube's values
  // were never allocated, so any use would crash.
  DataCube cube;
  cube.SetCubeSizeAndSpaceing(MakeVector<int>({2048, 2048, 2048}), MakeVector<double>({1.0, 1.0, 1.0}));
  Moments moments(&cube);
  FlatEigen eig(1);
  Volume ball = BallWindow(0, 0, 0, 1, 1, 1);
  CaptureStdout();
  EXPECT_EQ(moments.fourier_all_inertian_values(eig.values.data(), eig.vectors.data(), ball, 2048, 2048, 2048), 1003);
  EXPECT_NE(GetCapturedStdout().find("Cannot allocate a moment cube"), std::string::npos);
  EXPECT_EQ(eig.values[0], -7.0f);
}

}  // namespace
