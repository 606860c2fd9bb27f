// One time step of the nonlinear diffusion against the implicit Euler step
// solved exactly in double: the step solves (I - timeStep A) u = u_old, with
// the settings' time step, to the settings' precision, and takes the solver
// cycles that precision needs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "diffusion/NLD.h"
#include "tests/diffusion/CubeFixtures.h"
#include "tests/diffusion/ReferenceImplicitStep.h"

namespace
{
double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}
} // namespace

TEST(NonlinearDiffusionReference, StepSolvesTheImplicitSystemOfItsTimeStepToItsPrecision)
{
  // A 9^3 cube takes one to three multigrid levels. With one level a cycle
  // is one BiCGstab solve to the precision; with more, a V-cycle reduces the
  // error by a factor of 6 to 40 here, so several cycles are needed.
  struct Case
  {
    int levels;
    float precision;
  } cases[] = {{1, 1e-2f}, {1, 1e-4f}, {2, 1e-2f}, {2, 1e-4f}};
  for (float timeStep : {4.0f, 1.5f})
  {
    auto input = cubes::Blobs(9, 9, 9, 7);
    FilterOptions options;
    options.integrationSizeX = options.integrationSizeY = options.integrationSizeZ = 4;
    options.timeStep = timeStep;
    reference::ImplicitStep step;
    ASSERT_TRUE(step.Assemble(*input, options));
    const std::vector<double> exact = step.Solve(step.uOld);
    // The error of the old image, where the solve starts.
    const double startError = step.Residual(step.uOld, step.uOld);
    ASSERT_GT(Distance(exact, step.uOld), 0.1);

    for (const Case& c : cases)
    {
      SCOPED_TRACE("time step " + std::to_string(timeStep) + ", " + std::to_string(c.levels) +
                   " level(s), precision " + std::to_string(c.precision));
      auto cube = cubes::Blobs(9, 9, 9, 7);
      options.multigridLevels = c.levels;
      options.precision = c.precision;
      NLD nld(cube.get());
      nld.SetFilterOptions(options);
      testing::internal::CaptureStdout();
      ASSERT_EQ(nld.execute(), 0);
      testing::internal::GetCapturedStdout();
      const std::vector<double> u(cube->data, cube->data + step.n);

      // The solve stops at the first iterate whose error is within the
      // precision of the start error (up to the single-precision rounding
      // of the solver's own error); the iterate before was not, and no
      // cycle or BiCGstab step reduces the error a hundredfold here.
      const double relativeError = step.Residual(step.uOld, u) / startError;
      EXPECT_LE(relativeError, 1.01 * c.precision + 1e-6);
      EXPECT_GT(relativeError, 0.01 * c.precision);
      // So u lies that close to the exact step: the implicit step damps
      // (|| M^-1 || is about 1), allowed for here by a factor 2.
      EXPECT_LE(Distance(u, exact), 2.0 * c.precision * startError);
    }
  }
}
