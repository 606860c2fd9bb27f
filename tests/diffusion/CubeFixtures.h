#ifndef TESTS_DIFFUSION_CUBEFIXTURES_H
#define TESTS_DIFFUSION_CUBEFIXTURES_H

// Grey cubes for the diffusion tests, built in code.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "foundation/cube/DataCube.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

namespace cubes
{
using fixtures::Ints;

// A zero cube of unit spacing.
inline std::unique_ptr<DataCube> Cube(int nx, int ny, int nz)
{
  auto cube = std::make_unique<DataCube>(3);
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube->SetCubeSizeAndSpaceing(Ints(nx, ny, nz), spacing);
  cube->MallocCube();
  return cube;
}

inline void Fill(DataCube& cube, const std::function<float(int, int, int)>& value)
{
  for (int z = 0; z < cube.size[3]; ++z)
    for (int y = 0; y < cube.size[2]; ++y)
      for (int x = 0; x < cube.size[1]; ++x)
        cube(x, y, z) = value(x, y, z);
}

// A few Gaussian blobs and a little noise: structure in every direction.
inline std::unique_ptr<DataCube> Blobs(int nx, int ny, int nz, unsigned seed)
{
  auto cube = Cube(nx, ny, nz);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  struct Blob
  {
    float x, y, z, r, a;
  };
  std::vector<Blob> blobs;
  for (int b = 0; b < 5; ++b)
    blobs.push_back({u(rng) * nx, u(rng) * ny, u(rng) * nz, 2.0f + 4.0f * u(rng), u(rng)});
  Fill(*cube, [&](int x, int y, int z) {
    float v = 0.05f * u(rng);
    for (const Blob& b : blobs)
    {
      const float dx = x - b.x, dy = y - b.y, dz = z - b.z;
      v += b.a * std::exp(-(dx * dx + dy * dy + dz * dz) / (2.0f * b.r * b.r));
    }
    return v;
  });
  return cube;
}

// A bright tube that bends through the cube along x on a dark, slightly
// noisy background: a neurite.
inline std::unique_ptr<DataCube> Tube(int nx, int ny, int nz, unsigned seed)
{
  auto cube = Cube(nx, ny, nz);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Fill(*cube, [&](int x, int y, int z) {
    const float cy = 0.5f * ny + 0.25f * ny * std::sin(0.3f * x);
    const float cz = 0.5f * nz;
    const float dy = y - cy, dz = z - cz;
    return 0.1f + 0.05f * u(rng) + 0.8f * std::exp(-(dy * dy + dz * dz) / 4.5f);
  });
  return cube;
}

inline std::vector<float> Values(const DataCube& cube)
{
  const std::int64_t n = static_cast<std::int64_t>(cube.size[1]) * cube.size[2] * cube.size[3];
  return std::vector<float>(cube.data, cube.data + n);
}

// Byte-for-byte equality, NaN patterns and signs of zero included.
inline bool SameBytes(const std::vector<float>& a, const std::vector<float>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace cubes

#endif
