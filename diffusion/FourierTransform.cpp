/*
 * Fast Fourier transforms in place over 1-based float arrays. fourn transforms complex data with
 * any number of axes, real and imaginary parts interleaved from data[1] and the last axis fastest.
 * rlft3 builds a 3-D transform of real data on top of it. isign 1 is forward and -1 inverse, and
 * neither one normalises. The bit reversal assumes every extent is a power of two.
 */
#include <cmath>

#include "diffusion/Moments.h"
#include "diffusion/NumericalError.h"

namespace {

const double kTwoPi = 6.28318530717959;

inline void Swap(float& a, float& b)
{
  const float t = a;
  a = b;
  b = t;
}

}  // namespace

// Radix-2 transform, one dimension after the other: bit-reversal
// reordering, then Danielson-Lanczos butterflies with trigonometric
// recurrences for the twiddle factors.
void Moments::fourn(float* data, unsigned long* nn, int ndim, int isign)
{
  unsigned long ntot = 1;
  for (int idim = 1; idim <= ndim; ++idim)
    ntot *= nn[idim];
  unsigned long nprev = 1;
  // Axes run last first; nprev is the product of the extents already done, which is the stride
  // along the current axis in complex values.
  for (int idim = ndim; idim >= 1; --idim) {
    const unsigned long n = nn[idim];
    const unsigned long nrem = ntot / (n * nprev);
    // Strides in floats: ip1 is one step along the axis, ip2 the whole axis and ip3 the whole
    // array. For extents 4, 8, 4, the last axis gives 2, 8 and 256.
    const unsigned long ip1 = nprev << 1;
    const unsigned long ip2 = ip1 * n;
    const unsigned long ip3 = ip2 * nrem;
    unsigned long i2rev = 1;
    for (unsigned long i2 = 1; i2 <= ip2; i2 += ip1) {
      // Swapping only when i2 < i2rev exchanges each bit-reversed pair once.
      if (i2 < i2rev) {
        for (unsigned long i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2)
          for (unsigned long i3 = i1; i3 <= ip3; i3 += ip2) {
            const unsigned long i3rev = i2rev + i3 - i2;
            Swap(data[i3], data[i3rev]);
            Swap(data[i3 + 1], data[i3rev + 1]);
          }
      }
      // Bit-reversed increment: leading ones are cleared from the top, then the next bit is set.
      unsigned long ibit = ip2 >> 1;
      while (ibit >= ip1 && i2rev > ibit) {
        i2rev -= ibit;
        ibit >>= 1;
      }
      i2rev += ibit;
    }
    unsigned long ifp1 = ip1;
    while (ifp1 < ip2) {
      const unsigned long ifp2 = ifp1 << 1;
      const double theta = isign * kTwoPi / static_cast<double>(ifp2 / ip1);
      double wtemp = std::sin(0.5 * theta);
      // wpr = cos theta - 1, so w advances by w (wpr + i wpi) without a cosine call, in double to
      // limit drift.
      const double wpr = -2.0 * wtemp * wtemp;
      const double wpi = std::sin(theta);
      double wr = 1.0;
      double wi = 0.0;
      for (unsigned long i3 = 1; i3 <= ifp1; i3 += ip1) {
        for (unsigned long i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2)
          for (unsigned long i2 = i1; i2 <= ip3; i2 += ifp2) {
            const unsigned long k1 = i2;
            const unsigned long k2 = k1 + ifp1;
            const float tempr = static_cast<float>(wr) * data[k2] - static_cast<float>(wi) * data[k2 + 1];
            const float tempi = static_cast<float>(wr) * data[k2 + 1] + static_cast<float>(wi) * data[k2];
            data[k2] = data[k1] - tempr;
            data[k2 + 1] = data[k1 + 1] - tempi;
            data[k1] += tempr;
            data[k1 + 1] += tempi;
          }
        wr = (wtemp = wr) * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
      }
      ifp1 = ifp2;
    }
    nprev *= n;
  }
}

// Real data as a complex array of half the length along the last axis,
// transformed by fourn, then untangled into the spectrum of the real data
// (the Nyquist plane of the last axis goes to speq); the inverse runs the
// steps backwards.
void Moments::rlft3(float*** data, float** speq, unsigned long nn1, unsigned long nn2,
                    unsigned long nn3, int isign)
{
  // If the array is not one contiguous block from data[1][1][1], nrerror is called.
  if (1 + &data[nn1][nn2][nn3] - &data[1][1][1] != static_cast<long>(nn1 * nn2 * nn3))
    nrerror("rlft3: problem with dimensions or contiguity of data array\n");
  const float c1 = 0.5f;
  const float c2 = static_cast<float>(-0.5 * isign);
  const double theta = isign * (kTwoPi / static_cast<double>(nn3));
  double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp;
  const double wpi = std::sin(theta);
  unsigned long nn[4];
  nn[1] = nn1;
  nn[2] = nn2;
  // The last axis is viewed as nn3 / 2 complex values.
  nn[3] = nn3 >> 1;
  if (isign == 1) {
    // The k3 = 0 value of every row goes to speq, because the untangling writes both the zero and
    // the Nyquist frequency from it.
    fourn(&data[1][1][1] - 1, nn, 3, isign);
    for (unsigned long i1 = 1; i1 <= nn1; ++i1)
      for (unsigned long i2 = 1, j2 = 0; i2 <= nn2; ++i2) {
        speq[i1][++j2] = data[i1][i2][1];
        speq[i1][++j2] = data[i1][i2][2];
      }
  }
  for (unsigned long i1 = 1; i1 <= nn1; ++i1) {
    // Mirrored index: 1 stays 1, and other values map to nn1 - i1 + 2, so 2 maps to 8 when nn1 =
    // 8.
    const unsigned long j1 = i1 != 1 ? nn1 - i1 + 2 : 1;
    double wr = 1.0;
    double wi = 0.0;
    // Each pass handles a frequency and its mirror j3, so i3 only runs to nn3 / 4 + 1; for nn3 =
    // 16, i3 = 2 (ii3 = 3) pairs with j3 = 15.
    for (unsigned long ii3 = 1, i3 = 1; i3 <= (nn3 >> 2) + 1; ++i3, ii3 += 2) {
      for (unsigned long i2 = 1; i2 <= nn2; ++i2) {
        if (i3 == 1) {
          // speq has two floats per y, so the mirror of i2 = 2 with nn2 = 8 is at float 15, the
          // real part of value 8.
          const unsigned long j2 = i2 != 1 ? ((nn2 - i2) << 1) + 3 : 1;
          const float h1r = c1 * (data[i1][i2][1] + speq[j1][j2]);
          const float h1i = c1 * (data[i1][i2][2] - speq[j1][j2 + 1]);
          const float h2i = c2 * (data[i1][i2][1] - speq[j1][j2]);
          const float h2r = -c2 * (data[i1][i2][2] + speq[j1][j2 + 1]);
          data[i1][i2][1] = h1r + h2r;
          data[i1][i2][2] = h1i + h2i;
          speq[j1][j2] = h1r - h2r;
          speq[j1][j2 + 1] = h2i - h1i;
        } else {
          const unsigned long j2 = i2 != 1 ? nn2 - i2 + 2 : 1;
          const unsigned long j3 = nn3 + 3 - (i3 << 1);
          const float h1r = c1 * (data[i1][i2][ii3] + data[j1][j2][j3]);
          const float h1i = c1 * (data[i1][i2][ii3 + 1] - data[j1][j2][j3 + 1]);
          const float h2i = c2 * (data[i1][i2][ii3] - data[j1][j2][j3]);
          const float h2r = -c2 * (data[i1][i2][ii3 + 1] + data[j1][j2][j3 + 1]);
          data[i1][i2][ii3] = static_cast<float>(h1r + wr * h2r - wi * h2i);
          data[i1][i2][ii3 + 1] = static_cast<float>(h1i + wr * h2i + wi * h2r);
          data[j1][j2][j3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
          data[j1][j2][j3 + 1] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        }
      }
      wr = (wtemp = wr) * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
  }
  // For the inverse, the loops above rebuild the complex half-length data, which is then
  // transformed back.
  if (isign == -1)
    fourn(&data[1][1][1] - 1, nn, 3, isign);
}
