/*
 * Computes a symmetric eigen decomposition on 1-based arrays. Tred2 reduces a to tridiagonal form,
 * then overwrites a with the accumulated transformation. Tqli first shifts e down by one. For each
 * l it then splits off a negligible off-diagonal element and applies implicit shifted QL sweeps of
 * plane rotations, rotating z's columns alongside. N = 3 fixes the loop bounds for the 3 x 3
 * wrappers.
 */
#include "diffusion/Eigen.h"

#include <cmath>
#include <iostream>

namespace {

// Gives |a| with the sign of b, treating b = 0 as positive.
inline double Sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

float pythag(float a, float b)
{
  const float absa = std::fabs(a);
  const float absb = std::fabs(b);
  // Dividing the smaller magnitude by the larger keeps q <= 1, so q2 cannot overflow. Example: a =
  // 3, b = 4 gives q = 0.75 and 4 * sqrt(1.5625) = 5.
  if (absa > absb) {
    const float q = absb / absa;
    const float q2 = q * q;
    return static_cast<float>(absa * std::sqrt(1.0 + q2));
  }
  // Both zero: returns 0 rather than dividing 0 by 0.
  if (absb == 0.0f)
    return 0.0f;
  const float q = absa / absb;
  const float q2 = q * q;
  return static_cast<float>(absb * std::sqrt(1.0 + q2));
}

// N > 0 fixes the order at compile time (the decomposition of 3 x 3
// tensors runs in bulk); the arithmetic is the same for every N.
template <int N, class Matrix>
void Tred2(Matrix a, int nArg, double* d, double* e)
{
  const int n = N > 0 ? N : nArg;
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    double h = 0.0;
    double scale = 0.0;
    if (l > 1) {
      for (int k = 1; k <= l; ++k)
        scale += std::fabs(a[i][k]);
      // Scaling the row by its absolute sum guards h against overflow and underflow. A zero row
      // gets no reflection and leaves h = 0, which the accumulation pass then skips through d[i].
      if (scale == 0.0) {
        e[i] = a[i][l];
      } else {
        for (int k = 1; k <= l; ++k) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        double f = a[i][l];
        // g takes the sign opposite to f, so f - g cannot cancel.
        double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a[i][l] = f - g;
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          a[j][i] = a[i][j] / h;
          g = 0.0;
          for (int k = 1; k <= j; ++k)
            g += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; ++k)
            g += a[k][j] * a[i][k];
          e[j] = g / h;
          f += e[j] * a[i][j];
        }
        // With hh = f / 2h, the lower triangle loses u q^T + q u^T.
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = a[i][j];
          e[j] = g = e[j] - hh * f;
          for (int k = 1; k <= j; ++k)
            a[j][k] -= (f * e[k] + g * a[i][k]);
        }
      }
    } else {
      e[i] = a[i][l];
    }
    d[i] = h;
  }
  d[1] = 0.0;
  e[1] = 0.0;
  // Accumulate the transformations.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d[i] != 0.0) {
      for (int j = 1; j <= l; ++j) {
        double g = 0.0;
        for (int k = 1; k <= l; ++k)
          g += a[i][k] * a[k][j];
        for (int k = 1; k <= l; ++k)
          a[k][j] -= g * a[k][i];
      }
    }
    // From here on, d holds the tridiagonal diagonal rather than h.
    d[i] = a[i][i];
    a[i][i] = 1.0;
    for (int j = 1; j <= l; ++j)
      a[j][i] = a[i][j] = 0.0;
  }
}

template <int N>
int Tqli(double* d, double* e, int nArg, double** z)
{
  const int n = N > 0 ? N : nArg;
  // e[i] becomes the element between rows i and i + 1; e[n] = 0 bounds the split search.
  for (int i = 2; i <= n; ++i)
    e[i - 1] = e[i];
  e[n] = 0.0;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    int m;
    do {
      // The first negligible off-diagonal element at or after l splits
      // the matrix.
      for (m = l; m <= n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        // e[m] counts as negligible when adding it leaves dd unchanged in double.
        if (std::fabs(e[m]) + dd == dd)
          break;
      }
      if (m != l) {
        // Resets every d and all of z, earlier eigenvalues included, and returns the same 0 as a
        // converged run.
        if (iter++ == 30) {
          std::cout << "too may iterations in tqli!" << std::endl;
          for (int k = 1; k <= n; ++k) {
            d[k] = 1.0;
            for (int j = 1; j <= n; ++j)
              z[k][j] = k == j ? 1.0 : 0.0;
          }
          return 0;
        }
        double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
        double r = pythag(static_cast<float>(g), 1.0f);
        g = d[m] - d[l] + e[l] / (g + Sign(r, g));
        double s = 1.0;
        double c = 1.0;
        double p = 0.0;
        int i;
        // Rotations run from m - 1 down to l; each also rotates columns i and i + 1 of z.
        for (i = m - 1; i >= l; --i) {
          double f = s * e[i];
          const double b = c * e[i];
          e[i + 1] = (r = pythag(static_cast<float>(f), static_cast<float>(g)));
          if (r == 0.0) {
            // Underflow: recover and start over.
            d[i + 1] -= p;
            e[m] = 0.0;
            break;
          }
          s = f / r;
          c = g / r;
          g = d[i + 1] - p;
          r = (d[i] - g) * s + 2.0 * c * b;
          d[i + 1] = g + (p = s * r);
          g = c * r - b;
          for (int k = 1; k <= n; ++k) {
            f = z[k][i + 1];
            z[k][i + 1] = s * z[k][i] + c * f;
            z[k][i] = c * z[k][i] - s * f;
          }
        }
        // continue goes to the while test, where m != l holds, so the split search runs again.
        if (r == 0.0 && i >= l)
          continue;
        d[l] -= p;
        e[l] = g;
        e[m] = 0.0;
      }
    } while (m != l);
  }
  return 0;
}

void tred2(double** a, int n, double* d, double* e)
{
  if (n == 3)
    Tred2<3>(a, n, d, e);
  else
    Tred2<0>(a, n, d, e);
}

void tred2Of3(double (*a)[4], double* d, double* e)
{
  Tred2<3>(a, 3, d, e);
}

int tqli(double* d, double* e, int n, double** z)
{
  return n == 3 ? Tqli<3>(d, e, n, z) : Tqli<0>(d, e, n, z);
}
