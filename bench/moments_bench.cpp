// Times the local moments and eigen decomposition of one filter block: a
// 112^3 cube (100 voxels and a border of 6 on every side) with the box
// window of 10, on one thread, against the literal one-moment-at-a-time
// sums; then the Fourier moments of a 128^3 cube with a ball of radius 5.
// Prints wall times and the peak resident size.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

#include "bench/ProcessStatus.h"
#include "diffusion/BoxMoments.h"
#include "diffusion/MomentTensors.h"
#include "diffusion/Moments.h"
#include "tests/diffusion/LiteralMoments.h"

namespace
{

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void RandomCube(DataCube& cube, int n)
{
  Vector<int> size(3);
  size[1] = size[2] = size[3] = n;
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube.SetCubeSizeAndSpaceing(size, spacing);
  cube.MallocCube();
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0.0f, 255.0f);
  for (long i = 0; i < static_cast<long>(n) * n * n; ++i)
    cube.data[i] = u(rng);
}

}  // namespace

int main(int argc, char** argv)
{
  const bool withLiteral = !(argc > 1 && std::strcmp(argv[1], "--no-literal") == 0);
  const int n = 112, window = 10;
  DataCube cube;
  RandomCube(cube, n);
  const long cells = (n - 1L) * (n - 1) * (n - 1);

  auto t0 = std::chrono::steady_clock::now();
  MomentCube sums(3);
  ComputeBoxMoments(cube, WindowAxis::Cells(n, window), WindowAxis::Cells(n, window),
                    WindowAxis::Cells(n, window), PlaneSumOrder::Running, sums);
  const double sumSeconds = Seconds(t0);
  std::vector<float> values(3 * cells), vectors(9 * cells);
  t0 = std::chrono::steady_clock::now();
  DecomposeTensors(MomentArrays(sums), cells, values.data(), vectors.data());
  const double eigenSeconds = Seconds(t0);

  Moments moments(&cube);
  Volume box(CUBE, 0, 0, 0, window, window, window, 1.0, 1.0, 1.0);
  t0 = std::chrono::steady_clock::now();
  moments.elemwise_fast2_all_inertian_values(values.data(), vectors.data(), box);
  const double wholeSeconds = Seconds(t0);
  std::printf("cells %ld of a %d^3 block, window %d, one thread\n", cells, n, window);
  std::printf("  window sums of the ten moments  %8.3f s\n", sumSeconds);
  std::printf("  eigen decompositions            %8.3f s\n", eigenSeconds);
  std::printf("  elemwise_fast2 (both)           %8.3f s\n", wholeSeconds);

  // A block of background with one bright tube along x, as blocks of a
  // neuron stack mostly are: windows of zeros give zero tensors.
  DataCube tube;
  RandomCube(tube, n);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int dy = y - n / 2, dz = z - n / 2;
        tube(x, y, z) = dy * dy + dz * dz <= 16 ? tube(x, y, z) : 0.0f;
      }
  Moments tubeMoments(&tube);
  t0 = std::chrono::steady_clock::now();
  tubeMoments.elemwise_fast2_all_inertian_values(values.data(), vectors.data(), box);
  std::printf("  elemwise_fast2, tube in background %5.3f s\n", Seconds(t0));

  if (withLiteral) {
    MomentCube literal(3);
    t0 = std::chrono::steady_clock::now();
    LiteralMoments().RunningCells(cube, window, window, window, literal);
    const double literalSeconds = Seconds(t0);
    long differ = 0;
    for (long e = 0; e < cells; ++e)
      differ += std::memcmp(&literal.it12[e], &sums.it12[e], sizeof(float)) != 0;
    std::printf("  literal window sums             %8.3f s (%ld of %ld it12 values differ)\n",
                literalSeconds, differ, cells);
  }

  DataCube big;
  RandomCube(big, 128);
  Moments fourier(&big);
  Volume ball(BALL, 0, 0, 0, 5, 5, 5, 1.0, 1.0, 1.0);
  const long nodes = 128L * 128 * 128;
  std::vector<float> nodeValues(3 * nodes), nodeVectors(9 * nodes);
  t0 = std::chrono::steady_clock::now();
  std::cout.setstate(std::ios::failbit);  // silence the weight messages
  fourier.fourier_all_inertian_values(nodeValues.data(), nodeVectors.data(), ball, 128, 128, 128);
  std::cout.clear();
  std::printf("nodes %ld of a 128^3 cube, ball radius 5: Fourier moments and eigenpairs %8.3f s\n",
              nodes, Seconds(t0));
  std::printf("peak resident size %ld kB\n", StatusKilobytes("VmHWM:"));
  return 0;
}
