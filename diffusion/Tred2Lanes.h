#ifndef DIFFUSION_TRED2LANES_H
#define DIFFUSION_TRED2LANES_H

// tred2 of symmetric 3 x 3 matrices, one matrix per QL lane. For n = 3
// tred2 makes one Householder reflection (row 3) and accumulates it; its
// scalar operations are written out here in their order and precision and
// run on every lane, each of tred2's two branches (a zero scale of row 3,
// and a zero d[3] when accumulating) computed on all lanes and chosen by a
// blend. So every lane carries tred2's bits, and the divisions of eight
// matrices share the divider's width instead of queueing one by one.

#include "diffusion/QlLanes.h"

#if QL_LANES
namespace qllanes
{

template <int W>
QL_INLINE Doubles<W> Sqrt(Doubles<W> a)
{
  Doubles<W> r;
  for (int k = 0; k < kLanes / W; ++k)
    r.v[k] = SqrtOf(a.v[k]);
  return r;
}

// a: rows[r][c] of each lane's matrix, 1-based as tred2 takes it (only the
// lower triangle and the diagonal are read). Leaves d[1..3], e[1..3] and the
// transformation in a[1..3][1..3] as tred2 does.
template <int W>
QL_INLINE void Tred2Of3(Doubles<W> (&a)[4][4], Doubles<W> (&d)[4], Doubles<W> (&e)[4])
{
  typedef Doubles<W> D;
  const D zero = Splat<W>(0.0);
  const D one = Splat<W>(1.0);
  // i = 3, l = 2.
  const D scale = (zero + Abs(a[3][1])) + Abs(a[3][2]);
  const Mask<W> noReflection = scale == zero;
  const D a31 = a[3][1] / scale;
  D h = zero + a31 * a31;
  const D a32scaled = a[3][2] / scale;
  h = h + a32scaled * a32scaled;
  D f = a32scaled;
  const D root = Sqrt(h);
  D g = Blend(f >= zero, -root, root);
  const D e3 = scale * g;
  h = h - f * g;
  const D a32 = f - g;
  // j = 1
  const D a13 = a31 / h;
  g = zero + a[1][1] * a31;
  g = g + a[2][1] * a32;
  D e1 = g / h;
  f = zero + e1 * a31;
  // j = 2
  const D a23 = a32 / h;
  g = zero + a[2][1] * a31;
  g = g + a[2][2] * a32;
  D e2 = g / h;
  f = f + e2 * a32;
  const D hh = f / (h + h);
  // j = 1
  f = a31;
  e1 = e1 - hh * f;
  g = e1;
  const D a11 = a[1][1] - (f * e1 + g * a31);
  // j = 2
  f = a32;
  e2 = e2 - hh * f;
  g = e2;
  const D a21 = a[2][1] - (f * e1 + g * a31);
  const D a22 = a[2][2] - (f * e2 + g * a32);

  // Without the reflection row 3 stays and e[3] is its a[3][2], d[3] 0.
  a[3][1] = Blend(noReflection, a[3][1], a31);
  a[3][2] = Blend(noReflection, a[3][2], a32);
  a[1][3] = Blend(noReflection, a[1][3], a13);
  a[2][3] = Blend(noReflection, a[2][3], a23);
  a[1][1] = Blend(noReflection, a[1][1], a11);
  a[2][1] = Blend(noReflection, a[2][1], a21);
  a[2][2] = Blend(noReflection, a[2][2], a22);
  e[3] = Blend(noReflection, a[3][2], e3);
  d[3] = Blend(noReflection, zero, h);
  // i = 2, l = 1.
  e[2] = a[2][1];
  d[2] = zero;
  d[1] = zero;
  e[1] = zero;

  // Accumulation. i = 1:
  d[1] = a[1][1];
  a[1][1] = one;
  // i = 2 (d[2] is 0):
  d[2] = a[2][2];
  a[2][2] = one;
  a[1][2] = zero;
  a[2][1] = zero;
  // i = 3, where d[3] is not 0:
  const Mask<W> noAccumulation = d[3] == zero;
  const D g1 = (zero + a[3][1] * a[1][1]) + a[3][2] * a[2][1];
  const D b11 = a[1][1] - g1 * a[1][3];
  const D b21 = a[2][1] - g1 * a[2][3];
  const D g2 = (zero + a[3][1] * a[1][2]) + a[3][2] * a[2][2];
  const D b12 = a[1][2] - g2 * a[1][3];
  const D b22 = a[2][2] - g2 * a[2][3];
  a[1][1] = Blend(noAccumulation, a[1][1], b11);
  a[2][1] = Blend(noAccumulation, a[2][1], b21);
  a[1][2] = Blend(noAccumulation, a[1][2], b12);
  a[2][2] = Blend(noAccumulation, a[2][2], b22);
  d[3] = a[3][3];
  a[3][3] = one;
  a[1][3] = a[3][1] = zero;
  a[2][3] = a[3][2] = zero;
}

} // namespace qllanes
#endif

#endif
