// Times one BiCGstab solve of the filter's kind of system: a 27-point
// operator I + 4K (isotropic diffusion) over a 112^3 block holding a
// neuron-like image, solved to 0.01 relative from the image itself.
// Prints the assembly time, the solve time, the steps and the time per
// step, and the peak resident size.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>

#include "bench/ProcessStatus.h"
#include "multigrid/DirectSolver.h"
#include "tests/multigrid/SystemFixtures.h"

namespace {

const int N = 112;

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Index(int x, int y, int z) { return x + N * ((y - 1) + N * (z - 1)); }

// Isotropic 27-point diffusion weights of the neighbour j of i: faces,
// edges, corners.
float Weight(int i, int j)
{
  int d = 0;
  for (int axis = 0, a = i - 1, b = j - 1; axis < 3; ++axis, a /= N, b /= N)
    d += (a % N - b % N) * (a % N - b % N);
  return d == 1 ? 1.0f / 3.0f : d == 2 ? 1.0f / 12.0f : 1.0f / 48.0f;
}

// Grey background with noise and a few bright branching tubes.
void NeuronImage(MultiVector<float>& image)
{
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  for (int i = 1; i <= image.total; ++i)
    image.data[i] = 20.0f + noise(rng);
  struct Tube
  {
    float ax, ay, az, bx, by, bz, r;
  };
  const Tube tubes[] = {{56, 56, 56, 10, 20, 100, 6},  {56, 56, 56, 100, 15, 20, 5},
                        {56, 56, 56, 90, 100, 95, 4},  {30, 35, 80, 5, 90, 105, 3},
                        {80, 30, 35, 105, 70, 5, 3},   {56, 56, 56, 20, 105, 30, 4}};
  for (const Tube& t : tubes) {
    const float dx = t.bx - t.ax, dy = t.by - t.ay, dz = t.bz - t.az;
    const float len2 = dx * dx + dy * dy + dz * dz;
    for (int z = 1; z <= N; ++z)
      for (int y = 1; y <= N; ++y)
        for (int x = 1; x <= N; ++x) {
          float s = ((x - t.ax) * dx + (y - t.ay) * dy + (z - t.az) * dz) / len2;
          s = std::fmax(0.0f, std::fmin(1.0f, s));
          const float px = t.ax + s * dx - x, py = t.ay + s * dy - y, pz = t.az + s * dz - z;
          const float d2 = px * px + py * py + pz * pz;
          if (d2 <= 4.0f * t.r * t.r)
            image.data[Index(x, y, z)] += 200.0f * std::exp(-d2 / (t.r * t.r));
        }
  }
}

}  // namespace

int main()
{
  Array<int> dims(3);
  dims[1] = dims[2] = dims[3] = N;
  MultiVector<float> b;
  b.Reset(dims);
  NeuronImage(b);

  auto start = std::chrono::steady_clock::now();
  SparseMatrix<float> A = TwentySevenPoint(N, N, N, 4.0f, Weight);
  const double assembly = Seconds(start);

  DirectSolver<float> solver;
  solver.tolerance = 0.01;
  solver.maxSteps = 10000;
  MultiVector<float> x = b;
  std::ostringstream log;
  std::streambuf* saved = std::cout.rdbuf(log.rdbuf());
  start = std::chrono::steady_clock::now();
  const int result = solver.SolveBiCGstab(A, b, x);
  const double solve = Seconds(start);
  std::cout.rdbuf(saved);

  int steps = 0;
  const std::string text = log.str();
  const std::size_t at = text.rfind("steps: ");
  if (at != std::string::npos)
    steps = std::atoi(text.c_str() + at + 7);
  std::printf("grid %d^3, %d unknowns\n", N, A.rows.total);
  std::printf("assembly: %.3f s\n", assembly);
  std::printf("%s", text.c_str());
  std::printf("BiCGstab solve: %.3f s, result %d, %.2f ms per step\n", solve, result,
              steps > 0 ? 1000.0 * solve / steps : 0.0);
  std::printf("peak resident: %ld MB\n", StatusKilobytes("VmHWM:") / 1024);
  return 0;
}
