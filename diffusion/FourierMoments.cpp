/*
 * Computes ten window sums for every node by the convolution theorem: the weight, three first
 * moments with the signs from KernelFactor, and six second-moment products, all passed to
 * CentreMoments at the end. The image is copied into 1-based working tensors and transformed once.
 * Both parts of its spectrum, the main tensor and the speq plane, are kept. For each moment, a
 * kernel is laid out with wrapped offsets, transformed, multiplied into a fresh copy of the saved
 * spectrum, transformed back and stored x fastest.
 */
#include <cstring>

#include "diffusion/FourierMoments.h"
#include "diffusion/MomentTensors.h"
#include "diffusion/Moments.h"
#include "diffusion/NumericalArrays.h"

namespace {

// Index-ranged working arrays of the transform, released with the object.
class Tensor3
{
public:
  Tensor3(long n1, long n2, long n3) : n1(n1), n2(n2), n3(n3), t(f3tensor(1, n1, 1, n2, 1, n3)) {}
  Tensor3(const Tensor3&) = delete;
  Tensor3& operator=(const Tensor3&) = delete;
  ~Tensor3() { free_f3tensor(t, 1, n1, 1, n2, 1, n3); }
  float*** get() const { return t; }
  // This is the first element, t[1][1][1]; rlft3 checks that the tensor is contiguous from here,
  // and the memcpy and memset calls below depend on that.
  float* block() const { return &t[1][1][1]; }
  long count() const { return n1 * n2 * n3; }

private:
  long n1, n2, n3;
  float*** t;
};

class Matrix
{
public:
  Matrix(long n1, long n2) : n1(n1), n2(n2), m(matrix(1, n1, 1, n2)) {}
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  ~Matrix() { free_matrix(m, 1, n1, 1, n2); }
  float** get() const { return m; }
  float* block() const { return &m[1][1]; }
  long count() const { return n1 * n2; }

private:
  long n1, n2;
  float** m;
};

// Kernel factor of moment q at the offset a from the window centre; the
// convolution meets it at the mirrored offset, hence the signs of q = 1..3.
float KernelFactor(int q, int ax, int ay, int az)
{
  switch (q) {
    case 0: return 1.0f;
    case 1: return static_cast<float>(-ax);
    case 2: return static_cast<float>(-ay);
    case 3: return static_cast<float>(-az);
    case 4: return static_cast<float>(ax * ax);
    case 5: return static_cast<float>(ax * ay);
    case 6: return static_cast<float>(ax * az);
    case 7: return static_cast<float>(ay * ay);
    case 8: return static_cast<float>(ay * az);
    default: return static_cast<float>(az * az);
  }
}

// 0 .. n - 1 for a in -n .. n - 1.
inline int Wrap(int a, int n) { return a < 0 ? a + n : a; }

// (re, im) of `data` times (re, im) of `kernel`, scaled by fac, for `pairs`
// complex values.
void MultiplySpectra(float* data, const float* kernel, long pairs, float fac)
{
  for (long p = 0; p < pairs; ++p) {
    const float re = data[2 * p], im = data[2 * p + 1];
    const float rek = kernel[2 * p], imk = kernel[2 * p + 1];
    data[2 * p] = (re * rek - im * imk) * fac;
    data[2 * p + 1] = (im * rek + re * imk) * fac;
  }
}

}  // namespace

int ComputeFourierMoments(DataCube& cube, int hx, int hy, int hz, const DataCube* ballWeights,
                          MomentCube& moments)
{
  const int nx = cube.size[1], ny = cube.size[2], nz = cube.size[3];
  moments.SetCubeSizeAndSpaceing(cube.size, cube.spacing);
  const int status = moments.MallocMomentCube();
  if (status != 0)
    return status;
  MomentArrays m(moments);
  const long count = static_cast<long>(nx) * ny * nz;

  Tensor3 data(nx, ny, nz), kernel(nx, ny, nz);
  Matrix speq(nx, 2 * ny), speqKernel(nx, 2 * ny);
  // The image is transformed once; every moment starts from a copy of its
  // spectrum.
  WorkArray imageSpectrum(data.count()), imageSpeq(speq.count());
  float*** d = data.get();
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y)
      for (int z = 0; z < nz; ++z)
        d[x + 1][y + 1][z + 1] = cube(x, y, z);
  // Forward and in place: d now holds the half spectrum, and speq holds the Nyquist plane of the z
  // axis.
  Moments::rlft3(d, speq.get(), nx, ny, nz, 1);
  // Both parts are saved because every pass below overwrites them with the inverse of a product.
  std::memcpy(imageSpectrum.get(), data.block(), sizeof(float) * data.count());
  std::memcpy(imageSpeq.get(), speq.block(), sizeof(float) * speq.count());

  // A forward transform followed by an inverse one scales by count / 2, and fac undoes that; for
  // example, 16^3 nodes give fac = 2 / 4096.
  const float fac = 2.0f / static_cast<float>(count);
  float*** k = kernel.get();
  for (int q = 0; q < 10; ++q) {
    // The transform overwrites the whole kernel tensor, so it is cleared before the window is laid
    // out again.
    std::memset(kernel.block(), 0, sizeof(float) * kernel.count());
    for (int az = -hz; az <= hz; ++az)
      for (int ay = -hy; ay <= hy; ++ay)
        for (int ax = -hx; ax <= hx; ++ax) {
          // Offset a lands at a mod n, so ax = -2 with nx = 16 goes to 14 (15 in 1-based form) and
          // the result is not shifted. Offsets stay distinct only while each extent is at least 2h
          // + 1.
          float& entry = k[Wrap(ax, nx) + 1][Wrap(ay, ny) + 1][Wrap(az, nz) + 1];
          entry = KernelFactor(q, ax, ay, az);
          // Ball weights are read x fastest at a + h, so offset -h is their first entry.
          if (ballWeights != nullptr)
            entry = entry * ballWeights->data[(ax + hx) + static_cast<long>(ballWeights->size[1]) *
                                                            ((ay + hy) + static_cast<long>(ballWeights->size[2]) * (az + hz))];
        }
    Moments::rlft3(k, speqKernel.get(), nx, ny, nz, 1);
    std::memcpy(data.block(), imageSpectrum.get(), sizeof(float) * data.count());
    std::memcpy(speq.block(), imageSpeq.get(), sizeof(float) * speq.count());
    // count floats hold count / 2 complex values.
    MultiplySpectra(data.block(), kernel.block(), data.count() / 2, fac);
    MultiplySpectra(speq.block(), speqKernel.block(), speq.count() / 2, fac);
    Moments::rlft3(d, speq.get(), nx, ny, nz, -1);
    // Node (1, 2, 3) of a 16^3 cube goes to 1 + 16 (2 + 16 * 3) = 801.
    float* out = m.q[q];
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          out[x + static_cast<long>(nx) * (y + static_cast<long>(ny) * z)] = d[x + 1][y + 1][z + 1];
  }
  CentreMoments(m, count);
  return 0;
}
