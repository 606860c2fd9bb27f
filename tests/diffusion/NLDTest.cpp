// Implicit time stepping of the nonlinear diffusion on small cubes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <thread>

#include "diffusion/NLD.h"
#include "diffusion/OperatorReuseScope.h"
#include "tests/diffusion/CubeFixtures.h"
#include "tests/diffusion/HeapInUse.h"
#include "tests/diffusion/UntimedLines.h"

namespace
{
using cubes::Cube;
using cubes::Values;

// Control-volume weights: 1 inside, halved once per boundary axis.
double WeightedMass(DataCube& cube)
{
  double mass = 0.0;
  const int n[3] = {cube.size[1], cube.size[2], cube.size[3]};
  for (int z = 0; z < n[2]; ++z)
    for (int y = 0; y < n[1]; ++y)
      for (int x = 0; x < n[0]; ++x)
      {
        double w = 1.0;
        const int c[3] = {x, y, z};
        for (int a = 0; a < 3; ++a)
          if (c[a] == 0 || c[a] == n[a] - 1)
            w *= 0.5;
        mass += w * cube(x, y, z);
      }
  return mass;
}

// Runs the filter's settings with the changes given; returns NLD's result.
int Diffuse(DataCube& cube, const FilterOptions& options, std::string* output = nullptr)
{
  NLD nld(&cube);
  nld.SetFilterOptions(options);
  testing::internal::CaptureStdout();
  const int result = nld.execute();
  const std::string out = testing::internal::GetCapturedStdout();
  if (output != nullptr)
    *output = out;
  return result;
}

// Height of the step across x = 7 | 8 in the middle of the cube.
float StepHeight(DataCube& cube)
{
  const int y = cube.size[2] / 2, z = cube.size[3] / 2;
  return cube(8, y, z) - cube(7, y, z);
}
} // namespace

TEST(NonlinearDiffusion, ZeroTimeStepsLeaveTheCubeAndPrintNothing)
{
  auto cube = cubes::Blobs(12, 12, 12, 3);
  const auto before = Values(*cube);
  FilterOptions options;
  options.numberOfTimeSteps = 0;
  std::string out;
  EXPECT_EQ(Diffuse(*cube, options, &out), 0);
  EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
  EXPECT_EQ(out, "");
}

TEST(NonlinearDiffusion, ConstantCubeStaysConstantAndFinishesAtOnce)
{
  auto cube = Cube(14, 14, 14);
  cube->SetAll(0.7f);
  std::string out;
  EXPECT_EQ(Diffuse(*cube, FilterOptions(), &out), 0);
  for (float v : Values(*cube))
    ASSERT_NEAR(v, 0.7f, 1e-6f);
  EXPECT_NE(out.find("Time step 1 :"), std::string::npos);
  EXPECT_NE(out.find("......done"), std::string::npos);
  // The initial guess is the solution up to rounding: the solve stops at
  // its rounding floor before the first cycle.
  EXPECT_NE(out.find("Initial error: "), std::string::npos) << out;
  EXPECT_EQ(out.find("n = "), std::string::npos) << out;
}

TEST(NonlinearDiffusion, WeightedMassIsConservedForEveryDiffusivity)
{
  struct Case
  {
    const char* name;
    bool fixed;
    float a2, a3;
    DependenceType type;
  } cases[] = {{"default (1, 0, 0)", true, 0.0f, 0.0f, PERONA_MALIK},
               {"linear", true, 1.0f, 1.0f, PERONA_MALIK},
               {"Perona-Malik", false, 0.0f, 0.0f, PERONA_MALIK},
               {"Weickert", false, 0.0f, 0.0f, WEIKERT},
               {"Black-Sapiro", false, 0.0f, 0.0f, BLACK_SAPIRO}};
  for (const Case& c : cases)
  {
    auto cube = cubes::Blobs(13, 14, 12, 11);
    const double before = WeightedMass(*cube);
    FilterOptions options;
    options.fixedCoefficients = c.fixed ? 1 : 0;
    options.aniCoefficients[1] = c.a2;
    options.aniCoefficients[2] = c.a3;
    options.dependenceType = c.type;
    options.numberOfTimeSteps = 2;
    ASSERT_EQ(Diffuse(*cube, options), 0) << c.name;
    EXPECT_NEAR(WeightedMass(*cube), before, 2e-6 * before) << c.name;
  }
}

TEST(NonlinearDiffusion, StepEdgeStaysSharperThanUnderLinearDiffusion)
{
  auto step = [](int x, int, int) { return x < 8 ? 0.0f : 1.0f; };
  auto run = [&](bool fixed, float a2, float a3) {
    auto cube = Cube(16, 16, 16);
    cubes::Fill(*cube, step);
    FilterOptions options;
    options.fixedCoefficients = fixed ? 1 : 0;
    options.aniCoefficients[1] = a2;
    options.aniCoefficients[2] = a3;
    options.numberOfTimeSteps = 2;
    EXPECT_EQ(Diffuse(*cube, options), 0);
    return StepHeight(*cube);
  };
  const float linear = run(true, 1.0f, 1.0f);
  const float dominant = run(true, 0.0f, 0.0f);
  const float peronaMalik = run(false, 0.0f, 0.0f);
  EXPECT_LT(linear, 0.9f);
  EXPECT_GT(dominant, linear);
  EXPECT_GT(peronaMalik, linear);
}

TEST(NonlinearDiffusion, TwoLevelsNeedExtentsOfAPowerOfTwoPlusOne)
{
  FilterOptions options;
  options.multigridLevels = 2;
  options.integrationSizeX = options.integrationSizeY = options.integrationSizeZ = 4;
  {
    auto cube = cubes::Blobs(16, 17, 17, 5);
    const auto before = Values(*cube);
    EXPECT_EQ(Diffuse(*cube, options), 12001);
    EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
  }
  {
    auto cube = cubes::Blobs(17, 17, 17, 5);
    const auto before = Values(*cube);
    EXPECT_EQ(Diffuse(*cube, options), 0);
    EXPECT_FALSE(cubes::SameBytes(before, Values(*cube)));
  }
}

TEST(NonlinearDiffusion, WindowLargerThanTheCubeFailsInTheFirstStep)
{
  auto cube = cubes::Blobs(8, 12, 12, 2);
  const auto before = Values(*cube);
  std::string out;
  EXPECT_EQ(Diffuse(*cube, FilterOptions(), &out), 8003);
  EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
  EXPECT_NE(out.find("Time step 1 :"), std::string::npos);
  EXPECT_EQ(out.find("...done"), std::string::npos);
}

TEST(NonlinearDiffusion, StepWithoutFiniteSolutionIsNotWritten)
{
  auto cube = cubes::Blobs(12, 12, 12, 4);
  cube->data[100] = FLT_MAX;
  cube->data[101] = FLT_MAX;
  const auto before = Values(*cube);
  FilterOptions options;
  options.integrationSizeX = options.integrationSizeY = options.integrationSizeZ = 4;
  EXPECT_EQ(Diffuse(*cube, options), NLD::kSolveFailed);
  EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
}

// Fault mended: a solve that broke down with finite values ended like one
// that reached its step limit, and its last iterate became the image.
TEST(NonlinearDiffusion, StepWhoseSolveBreaksDownIsNotWrittenFaultMended)
{
  // Backward diffusion makes I - timeStep A indefinite; at values of 2^60
  // t . t overflows after a few BiCGstab steps while every error stays
  // finite.
  auto cube = cubes::Blobs(13, 13, 13, 3);
  for (int i = 0; i < 13 * 13 * 13; ++i)
    cube->data[i] = std::ldexp(cube->data[i], 60);
  const auto before = Values(*cube);
  FilterOptions options;
  options.integrationSizeX = options.integrationSizeY = options.integrationSizeZ = 4;
  options.numberOfTimeSteps = 1;
  options.timeStep = -1.0f;
  options.aniCoefficients[1] = options.aniCoefficients[2] = 1.0f;
  std::string out;
  EXPECT_EQ(Diffuse(*cube, options, &out), NLD::kSolveFailed);
  EXPECT_TRUE(cubes::SameBytes(before, Values(*cube)));
  EXPECT_EQ(out.find("error: inf"), std::string::npos) << out;
  EXPECT_EQ(out.find("nan"), std::string::npos) << out;
  const std::string breakdown = "BiCGstab: breakdown in step ";
  const std::size_t at = out.find(breakdown);
  ASSERT_NE(at, std::string::npos) << out;
  // Steps were completed before it: the iterate had moved off the image.
  EXPECT_GT(std::stoi(out.substr(at + breakdown.size())), 1) << out;
}

TEST(NonlinearDiffusion, PowerOfTwoTestAcceptsZeroPowersAndNegatives)
{
  struct Case
  {
    int a, expected;
  } cases[] = {{0, 1}, {2, 1}, {4, 1}, {64, 1}, {-3, 1}, {-8, 1},
               {1, 0}, {3, 0}, {6, 0}, {12, 0}, {96, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(NLD::pow_of_two(c.a), c.expected) << c.a;
}

TEST(NonlinearDiffusion, FilterOptionsReplaceEveryDefault)
{
  DataCube cube(3);
  NLD nld(&cube);
  EXPECT_EQ(nld.timeStep, 2.0f);
  EXPECT_EQ(nld.numberOfTimeSteps, 2);
  EXPECT_EQ(nld.lambda, 1.0f);
  EXPECT_EQ(nld.strongThreshold, 0.5);
  FilterOptions o;
  o.timeStep = 3.0f;
  o.numberOfTimeSteps = 4;
  o.precision = 0.5f;
  o.multigridLevels = 3;
  o.fixedCoefficients = 0;
  o.aniCoefficients[2] = 0.25f;
  o.dependenceType = BLACK_SAPIRO;
  o.lambda = 0.7f;
  o.geometryType = BALL;
  o.integrationSizeX = 4;
  o.integrationSizeY = 6;
  o.integrationSizeZ = 8;
  o.ipFlag = 1;
  nld.SetFilterOptions(o);
  EXPECT_EQ(nld.timeStep, 3.0f);
  EXPECT_EQ(nld.numberOfTimeSteps, 4);
  EXPECT_EQ(nld.precision, 0.5f);
  EXPECT_EQ(nld.multigridLevels, 3);
  EXPECT_EQ(nld.fixedCoefficients, 0);
  EXPECT_EQ(nld.aniCoefficients[0], 1.0f);
  EXPECT_EQ(nld.aniCoefficients[2], 0.25f);
  EXPECT_EQ(nld.dependenceType, BLACK_SAPIRO);
  EXPECT_EQ(nld.lambda, 0.7f);
  EXPECT_EQ(nld.geometryType, BALL);
  EXPECT_EQ(nld.integrationSizeX, 4);
  EXPECT_EQ(nld.integrationSizeY, 6);
  EXPECT_EQ(nld.integrationSizeZ, 8);
  EXPECT_EQ(nld.ipFlag, 1);
  EXPECT_EQ(nld.strongThreshold, 0.5);
}

TEST(NonlinearDiffusion, StepsOnOneThreadGiveTheBitsAndLinesOfStepsOnAFreshThread)
{
  // A thread keeps its last step's operator for the next step of a grid of
  // the same size while a reuse scope is open; the cubes run in a row in one
  // scope here, each also alone on a new thread. The sizes repeat, change and come back; the failing step leaves
  // an emptied operator behind.
  struct Run
  {
    int nx, ny, nz;
    unsigned seed;
    int window;
  } runs[] = {{13, 14, 12, 1, 10}, {13, 14, 12, 2, 10}, {12, 14, 12, 3, 10},
              {13, 14, 12, 4, 16}, {13, 14, 12, 5, 10}, {13, 14, 12, 6, 6}};
  auto diffuse = [](const Run& r, std::vector<float>& values, std::string& lines) {
    auto cube = cubes::Blobs(r.nx, r.ny, r.nz, r.seed);
    FilterOptions options;
    options.fixedCoefficients = 0;
    options.dependenceType = WEIKERT;
    options.numberOfTimeSteps = 2;
    options.integrationSizeX = options.integrationSizeY = options.integrationSizeZ = r.window;
    const int result = Diffuse(*cube, options, &lines);
    lines += "result " + std::to_string(result);
    values = Values(*cube);
  };
  std::vector<float> inRow[6], alone[6];
  std::string inRowLines[6], aloneLines[6];
  std::thread([&] {
    const OperatorReuseScope reuse;
    for (int k = 0; k < 6; ++k)
      diffuse(runs[k], inRow[k], inRowLines[k]);
  }).join();
  for (int k = 0; k < 6; ++k)
    std::thread([&, k] { diffuse(runs[k], alone[k], aloneLines[k]); }).join();
  for (int k = 0; k < 6; ++k)
  {
    SCOPED_TRACE(k);
    EXPECT_TRUE(cubes::SameBytes(inRow[k], alone[k]));
    EXPECT_EQ(cubes::UntimedLines(inRowLines[k]), cubes::UntimedLines(aloneLines[k]));
  }
  EXPECT_NE(aloneLines[3].find("result 8003"), std::string::npos);
}

// Fault mended: the operator of the last step stayed with the thread after
// execute returned.
TEST(NonlinearDiffusion, ExecuteLeavesNoOperatorInTheHeapUnlessAScopeKeepsIt)
{
  // A 34^3 cube: an operator of about 10 MB, large enough for its slabs to
  // be kept as spares when it goes.
  const std::size_t allowance = 1 << 20;
  FilterOptions options;
  options.integrationSizeX = options.integrationSizeY = options.integrationSizeZ = 4;
  options.numberOfTimeSteps = 1;
  for (int call = 1; call <= 2; ++call)
  {
    auto cube = cubes::Blobs(34, 34, 34, call);
    const std::size_t before = heap::InUse();
    ASSERT_EQ(Diffuse(*cube, options), 0);
    EXPECT_LT(heap::InUse(), before + allowance) << "call " << call;
  }
  // An open scope keeps it for the next cube, and frees it when it closes.
  const std::size_t before = heap::InUse();
  {
    const OperatorReuseScope reuse;
    auto cube = cubes::Blobs(34, 34, 34, 3);
    ASSERT_EQ(Diffuse(*cube, options), 0);
    EXPECT_GT(heap::InUse(), before + 4 * allowance);
  }
  EXPECT_LT(heap::InUse(), before + allowance);
}
