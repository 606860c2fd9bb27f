/*
 * Turns a 3-D data cube into per-cell or per-node eigenpairs of windowed second-moment tensors.
 * BoxOperation serves the three box kinds through ComputeBoxMoments over WindowAxis ranges, and
 * FourierOperation serves the periodic transform through ComputeFourierMoments. Both check the
 * cube and window first and return any moment status unchanged. Only then do they hand the filled
 * MomentCube to DecomposeTensors. Each public method is a one-line forward, with one overload per
 * result layout sharing the same template.
 */
#include "diffusion/Moments.h"

#include "diffusion/BoxMoments.h"
#include "diffusion/FourierMoments.h"
#include "diffusion/MomentTensors.h"
#include "diffusion/NumericalArrays.h"

namespace {

// The two cell kinds differ only in PlaneSumOrder and need even window sizes; DirectNodes uses
// node axes and odd sizes.
enum class BoxKind { RunningCells, DirectCells, DirectNodes };

// The Vector<int> is read at indices 1..3, one per axis. For example, (4, 4, 5) is odd on z, so a
// cell kind returns 6003.
bool AnyOdd(const Vector<int>& s) { return s[1] % 2 != 0 || s[2] % 2 != 0 || s[3] % 2 != 0; }
bool AnyEven(const Vector<int>& s) { return s[1] % 2 == 0 || s[2] % 2 == 0 || s[3] % 2 == 0; }
bool ExtentFits(int n) { return n >= 2 && pow_of_two(n) == 1; }

// Every refusal comes before anything is allocated.
template <class Values, class Vectors>
int BoxOperation(DataCube& cube, Values values, Vectors vectors, Volume& window, BoxKind kind)
{
  // The dimension mismatch is tested before the 3-D check, so a 2-D cube with a 3-D window gets
  // 4004, not 4003.
  if (window.dim != cube.dim)
    return 4004;
  if (cube.dim != 3 || window.size.length < 3)
    return 4003;
  const bool cells = kind != BoxKind::DirectNodes;
  if (cells && AnyOdd(window.size))
    return 6003;
  if (!cells && AnyEven(window.size))
    return 6002;
  WindowAxis axes[3];
  for (int a = 0; a < 3; ++a)
    axes[a] = cells ? WindowAxis::Cells(cube.size[a + 1], window.size[a + 1])
                    : WindowAxis::Nodes(cube.size[a + 1], window.size[a + 1]);
  MomentCube moments(3);
  const int status = ComputeBoxMoments(
      cube, axes[0], axes[1], axes[2],
      kind == BoxKind::RunningCells ? PlaneSumOrder::Running : PlaneSumOrder::Direct, moments);
  if (status != 0)
    return status;
  // One tensor per window position; for example, 10 x 12 x 8 positions give 960 entries, filled
  // from index 0.
  const long count = static_cast<long>(axes[0].positions) * axes[1].positions * axes[2].positions;
  DecomposeTensors(MomentArrays(moments), count, values, vectors);
  // Each axis gets its first position plus positions - 1, the start of the last window. This
  // happens only after the moments succeed.
  window.SetStart(axes[0].positions - 1 + axes[0].first, axes[1].positions - 1 + axes[1].first,
                  axes[2].positions - 1 + axes[2].first);
  return 0;
}

template <class Values, class Vectors>
int FourierOperation(Moments& self, Values values, Vectors vectors, Volume& window, int nx,
                     int ny, int nz)
{
  DataCube& cube = *self.cube;
  if (window.dim != cube.dim)
    return 4004;
  if (cube.dim != 3 || window.size.length < 3)
    return 4003;
  if (!ExtentFits(cube.size[1]) || !ExtentFits(cube.size[2]) || !ExtentFits(cube.size[3]) ||
      nx != cube.size[1] || ny != cube.size[2] || nz != cube.size[3])
    return 6004;
  // A BALL's size holds radii, so radius 3 becomes a 7-voxel extent; box sizes are used as given
  // and must be odd.
  const bool ball = window.geometryType == BALL;
  int size[4];
  for (int a = 1; a <= 3; ++a)
    size[a] = ball ? 2 * window.size[a] + 1 : window.size[a];
  if (!ball && (size[1] % 2 == 0 || size[2] % 2 == 0 || size[3] % 2 == 0))
    return 6002;
  // A window wider than the cube would lay its offsets onto each other.
  if (size[1] > nx || size[2] > ny || size[3] > nz)
    return 8003;
  Integration& weights = self.integration;
  // Ball weights stay in the Integration and are recomputed only when the radii differ from those
  // cached or none are set. Repeated calls with one radius reuse them.
  if (ball && (weights.GetBallRadX() != window.size[1] || weights.GetBallRadY() != window.size[2] ||
               weights.GetBallRadZ() != window.size[3] || weights.GetBallRadSet() == 0)) {
    const int status = weights.computeBallWeights3d(window);
    if (status != 0)
      return status;
  }
  MomentCube moments(3);
  // Half extents are passed, so size 7 gives 3; a box window passes no weights.
  const int status = ComputeFourierMoments(cube, size[1] / 2, size[2] / 2, size[3] / 2,
                                           ball ? &weights.weights : nullptr, moments);
  if (status != 0)
    return status;
  // One entry per node; unlike the box path, the window's start is left as it was.
  DecomposeTensors(MomentArrays(moments), static_cast<long>(nx) * ny * nz, values, vectors);
  return 0;
}

}  // namespace

Moments::Moments(DataCube* c) : cube(c), integration(c, nullptr), focalPoint(3) {}

int Moments::elemwise_fast2_all_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                                Volume& window)
{
  return BoxOperation(*cube, values, vectors, window, BoxKind::RunningCells);
}

int Moments::elemwise_fast2_all_inertian_values(float* values, float* vectors, Volume& window)
{
  return BoxOperation(*cube, values, vectors, window, BoxKind::RunningCells);
}

int Moments::elemwise_fast_all_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                               Volume& window)
{
  return BoxOperation(*cube, values, vectors, window, BoxKind::DirectCells);
}

int Moments::elemwise_fast_all_inertian_values(float* values, float* vectors, Volume& window)
{
  return BoxOperation(*cube, values, vectors, window, BoxKind::DirectCells);
}

int Moments::fast_all_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                      Volume& window)
{
  return BoxOperation(*cube, values, vectors, window, BoxKind::DirectNodes);
}

int Moments::fast_all_inertian_values(float* values, float* vectors, Volume& window)
{
  return BoxOperation(*cube, values, vectors, window, BoxKind::DirectNodes);
}

int Moments::fourier_all_inertian_values(Vector<float>* values, Vector<float>* vectors,
                                         Volume& window, int nx, int ny, int nz)
{
  return FourierOperation(*this, values, vectors, window, nx, ny, nz);
}

int Moments::fourier_all_inertian_values(float* values, float* vectors, Volume& window, int nx,
                                         int ny, int nz)
{
  return FourierOperation(*this, values, vectors, window, nx, ny, nz);
}
