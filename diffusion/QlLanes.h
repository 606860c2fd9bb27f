#ifndef DIFFUSION_QLLANES_H
#define DIFFUSION_QLLANES_H

// The QL iteration of tqli for symmetric 3 x 3 matrices, run on kLanes
// matrices at once, one matrix per lane. tqli's time goes into chains of
// dependent divisions and square roots; independent matrices side by side
// keep the arithmetic units busy.
//
// Every lane performs exactly tqli's scalar operations on its own matrix, in
// tqli's order and precision (double, with pythag's float rounding), so its
// bits are tqli's: a step that a lane does not take is computed and then
// discarded by a blend, never mixed into the lane. Where tqli would leave its
// usual path (a rotation length of 0, or no convergence after 30 iterations)
// the lane is marked failed; the caller then decomposes that matrix with
// tred2 and tqli themselves.
//
// For n = 3 the active block of the iteration is given by l (1 or 2) and m
// (2 or 3): the rotations run over i = m - 1 down to l, that is i = 2 when
// m = 3, then i = 1 when l = 1.
//
// Built on SSE2 (every x86-64 processor has it); elsewhere QL_LANES is 0 and
// callers decompose one matrix at a time.

#if defined(__SSE2__)
#define QL_LANES 1
#include <emmintrin.h>

// The lane operations are small and called in long chains: inlined, their
// values stay in registers instead of passing through memory.
#define QL_INLINE inline __attribute__((always_inline))

namespace qllanes
{
constexpr int kPairs = 4;  // two lanes per register
constexpr int kLanes = 2 * kPairs;

// Lane masks have all bits set or none.
struct Mask
{
  __m128d v[kPairs];
};

struct Doubles
{
  __m128d v[kPairs];
};

// Four lanes per register.
struct Floats
{
  __m128 v[kPairs / 2];
};

struct FloatMask
{
  __m128 v[kPairs / 2];
};

#define QL_LANEWISE(Type, result, expression) \
  Type result;                                \
  for (int k = 0; k < kPairs; ++k)            \
    result.v[k] = expression;                 \
  return result

#define QL_FLOATWISE(Type, result, expression) \
  Type result;                                 \
  for (int k = 0; k < kPairs / 2; ++k)         \
    result.v[k] = expression;                  \
  return result

QL_INLINE Doubles Splat(double x)
{
  QL_LANEWISE(Doubles, r, _mm_set1_pd(x));
}
QL_INLINE Doubles operator+(Doubles a, Doubles b)
{
  QL_LANEWISE(Doubles, r, _mm_add_pd(a.v[k], b.v[k]));
}
QL_INLINE Doubles operator-(Doubles a, Doubles b)
{
  QL_LANEWISE(Doubles, r, _mm_sub_pd(a.v[k], b.v[k]));
}
QL_INLINE Doubles operator*(Doubles a, Doubles b)
{
  QL_LANEWISE(Doubles, r, _mm_mul_pd(a.v[k], b.v[k]));
}
QL_INLINE Doubles operator/(Doubles a, Doubles b)
{
  QL_LANEWISE(Doubles, r, _mm_div_pd(a.v[k], b.v[k]));
}
QL_INLINE Doubles operator-(Doubles a)
{
  QL_LANEWISE(Doubles, r, _mm_xor_pd(a.v[k], _mm_set1_pd(-0.0)));
}
QL_INLINE Doubles Abs(Doubles a)
{
  QL_LANEWISE(Doubles, r, _mm_andnot_pd(_mm_set1_pd(-0.0), a.v[k]));
}
// Correctly rounded, as std::sqrt.
QL_INLINE Doubles Sqrt(Doubles a)
{
  QL_LANEWISE(Doubles, r, _mm_sqrt_pd(a.v[k]));
}
// Ordered compares, false for NaN, as the scalar operators.
QL_INLINE Mask operator==(Doubles a, Doubles b)
{
  QL_LANEWISE(Mask, r, _mm_cmpeq_pd(a.v[k], b.v[k]));
}
QL_INLINE Mask operator>=(Doubles a, Doubles b)
{
  QL_LANEWISE(Mask, r, _mm_cmpge_pd(a.v[k], b.v[k]));
}
QL_INLINE Mask operator<(Doubles a, Doubles b)
{
  QL_LANEWISE(Mask, r, _mm_cmplt_pd(a.v[k], b.v[k]));
}
QL_INLINE Mask operator&(Mask a, Mask b)
{
  QL_LANEWISE(Mask, r, _mm_and_pd(a.v[k], b.v[k]));
}
QL_INLINE Mask operator|(Mask a, Mask b)
{
  QL_LANEWISE(Mask, r, _mm_or_pd(a.v[k], b.v[k]));
}
// a and not b
QL_INLINE Mask AndNot(Mask a, Mask b)
{
  QL_LANEWISE(Mask, r, _mm_andnot_pd(b.v[k], a.v[k]));
}
QL_INLINE Doubles Blend(Mask mask, Doubles yes, Doubles no)
{
  QL_LANEWISE(Doubles, r,
              _mm_or_pd(_mm_and_pd(mask.v[k], yes.v[k]), _mm_andnot_pd(mask.v[k], no.v[k])));
}
QL_INLINE Mask NoLanes()
{
  QL_LANEWISE(Mask, r, _mm_setzero_pd());
}

QL_INLINE Floats ToFloats(Doubles a)
{
  QL_FLOATWISE(Floats, r, _mm_movelh_ps(_mm_cvtpd_ps(a.v[2 * k]), _mm_cvtpd_ps(a.v[2 * k + 1])));
}
QL_INLINE Doubles ToDoubles(Floats a)
{
  Doubles r;
  for (int k = 0; k < kPairs / 2; ++k) {
    r.v[2 * k] = _mm_cvtps_pd(a.v[k]);
    r.v[2 * k + 1] = _mm_cvtps_pd(_mm_movehl_ps(a.v[k], a.v[k]));
  }
  return r;
}
QL_INLINE Floats BlendFloats(FloatMask mask, Floats yes, Floats no)
{
  QL_FLOATWISE(Floats, r,
               _mm_or_ps(_mm_and_ps(mask.v[k], yes.v[k]), _mm_andnot_ps(mask.v[k], no.v[k])));
}

#undef QL_LANEWISE
#undef QL_FLOATWISE

// pythag per lane on values rounded to float: the same float quotient and
// square, double root, float result; B = 0 (A not greater) gives 0.
QL_INLINE Doubles Pythag(Doubles a, Doubles b)
{
  const Floats fa = ToFloats(a);
  const Floats fb = ToFloats(b);
  Floats absa, absb, big, q2;
  FloatMask greater, zero;
  for (int k = 0; k < kPairs / 2; ++k) {
    absa.v[k] = _mm_andnot_ps(_mm_set1_ps(-0.0f), fa.v[k]);
    absb.v[k] = _mm_andnot_ps(_mm_set1_ps(-0.0f), fb.v[k]);
    greater.v[k] = _mm_cmpgt_ps(absa.v[k], absb.v[k]);
    zero.v[k] = _mm_andnot_ps(greater.v[k], _mm_cmpeq_ps(absb.v[k], _mm_setzero_ps()));
  }
  big = BlendFloats(greater, absa, absb);
  const Floats small = BlendFloats(greater, absb, absa);
  for (int k = 0; k < kPairs / 2; ++k) {
    const __m128 q = _mm_div_ps(small.v[k], big.v[k]);
    q2.v[k] = _mm_mul_ps(q, q);
  }
  const Doubles root = Sqrt(Splat(1.0) + ToDoubles(q2));
  const Floats r = ToFloats(ToDoubles(big) * root);
  Floats none;
  for (int k = 0; k < kPairs / 2; ++k)
    none.v[k] = _mm_setzero_ps();
  return ToDoubles(BlendFloats(zero, none, r));
}

// tqli's Sign(a, b): |a| with the sign of b (b >= 0 counts as positive).
QL_INLINE Doubles Sign(Doubles a, Doubles b)
{
  const Doubles magnitude = Abs(a);
  return Blend(b >= Splat(0.0), magnitude, -magnitude);
}

struct QlLanes
{
  // Diagonal, the two off-diagonal elements tqli reads (after its shift
  // e[i - 1] = e[i]) and the transformation z[row][column], 0-based.
  Doubles d[3];
  Doubles e[2];
  Doubles z[3][3];
  // Small counts held as doubles, so that lane masks come from double
  // compares.
  Doubles l;     // 1, 2, or 3 when every eigenvalue has converged
  Doubles m;     // first split at or after l, set by Split
  Doubles iter;  // iterations spent on the current l
  Mask failed;   // leave this lane to tqli

  static void Set(Doubles& x, int lane, double value) { x.v[lane / 2][lane % 2] = value; }
  static void Set(Mask& x, int lane, double value) { x.v[lane / 2][lane % 2] = value; }
  static double At(const Doubles& x, int lane) { return x.v[lane / 2][lane % 2]; }

  // d and e as tred2 leaves them (1-based, e[1] = 0), z its transformation.
  void Load(int lane, const double* dIn, const double* eIn, const double (*a)[4])
  {
    for (int k = 0; k < 3; ++k) {
      Set(d[k], lane, dIn[k + 1]);
      for (int r = 0; r < 3; ++r)
        Set(z[r][k], lane, a[r + 1][k + 1]);
    }
    Set(e[0], lane, eIn[2]);
    Set(e[1], lane, eIn[3]);
    Set(l, lane, 1.0);
    Set(m, lane, 1.0);
    Set(iter, lane, 0.0);
    Set(failed, lane, 0.0);
  }

  // An empty lane: finished, its values unused.
  void Park(int lane)
  {
    for (int k = 0; k < 3; ++k) {
      Set(d[k], lane, 0.0);
      for (int r = 0; r < 3; ++r)
        Set(z[r][k], lane, 0.0);
    }
    Set(e[0], lane, 0.0);
    Set(e[1], lane, 0.0);
    Set(l, lane, 3.0);
    Set(m, lane, 3.0);
    Set(iter, lane, 0.0);
    Set(failed, lane, 0.0);
  }

  bool Failed(int lane) const
  {
    return _mm_movemask_pd(failed.v[lane / 2]) & (1 << (lane % 2));
  }
  bool Finished(int lane) const { return At(l, lane) == 3.0 || Failed(lane); }

  // 1-based results as tqli leaves them: eigenvalue k in d[k], eigenvector
  // k in column k of a.
  void Read(int lane, double* dOut, double (*a)[4]) const
  {
    for (int k = 0; k < 3; ++k) {
      dOut[k + 1] = At(d[k], lane);
      for (int r = 0; r < 3; ++r)
        a[r + 1][k + 1] = At(z[r][k], lane);
    }
  }

  // tqli's search for the first negligible off-diagonal element from l on;
  // where it is l itself, that eigenvalue has converged and l moves on
  // (twice at most: l = 1, 2 are the only ones that iterate).
  QL_INLINE void Split()
  {
    const Doubles dd1 = Abs(d[0]) + Abs(d[1]);
    const Mask t1 = Abs(e[0]) + dd1 == dd1;
    const Doubles dd2 = Abs(d[1]) + Abs(d[2]);
    const Mask t2 = Abs(e[1]) + dd2 == dd2;
    for (int round = 0; round < 2; ++round) {
      m = SplitAt(t1, t2);
      const Mask advance = AndNot((m == l) & (l < Splat(3.0)), failed);
      l = Blend(advance, l + Splat(1.0), l);
      iter = Blend(advance, Splat(0.0), iter);
    }
    m = SplitAt(t1, t2);
  }

  // One QL step with implicit shift on every lane that has not converged
  // (Split has run: such a lane has m > l).
  QL_INLINE void Iterate()
  {
    Mask active = AndNot(l < Splat(3.0), failed);
    const Mask exhausted = active & (iter == Splat(30.0));
    failed = failed | exhausted;
    active = AndNot(active, exhausted);
    iter = Blend(active, iter + Splat(1.0), iter);

    const Mask firstL = l == Splat(1.0);
    const Mask lastM = m == Splat(3.0);
    const Doubles dl = Blend(firstL, d[0], d[1]);
    const Doubles dl1 = Blend(firstL, d[1], d[2]);
    const Doubles el = Blend(firstL, e[0], e[1]);
    const Doubles dm = Blend(lastM, d[2], d[1]);
    Doubles g = (dl1 - dl) / (Splat(2.0) * el);
    const Doubles r = Pythag(g, Splat(1.0));
    g = dm - dl + el / (g + Sign(r, g));
    Doubles s = Splat(1.0);
    Doubles c = Splat(1.0);
    Doubles p = Splat(0.0);
    Rotate(1, active & lastM, s, c, p, g);
    Rotate(0, active & firstL, s, c, p, g);
    const Mask secondL = AndNot(active, firstL);
    d[0] = Blend(active & firstL, d[0] - p, d[0]);
    d[1] = Blend(secondL, d[1] - p, d[1]);
    e[0] = Blend(active & firstL, g, e[0]);
    e[1] = Blend(secondL, g, e[1]);
    e[1] = Blend(AndNot(active, lastM), Splat(0.0), e[1]);
  }

private:
  // tqli's m for each lane's l from the two split tests (m = 3: none).
  QL_INLINE Doubles SplitAt(Mask t1, Mask t2) const
  {
    const Doubles fromTwo = Blend(t2, Splat(2.0), Splat(3.0));
    const Doubles fromOne = Blend(t1, Splat(1.0), fromTwo);
    return Blend(l == Splat(1.0), fromOne, Blend(l == Splat(2.0), fromTwo, Splat(3.0)));
  }

  // The rotation of tqli's inner loop at i (0-based here), on the lanes of
  // `take`. e[2] (tqli's e[3]) is written by tqli but never read again.
  QL_INLINE void Rotate(int i, Mask take, Doubles& s, Doubles& c, Doubles& p, Doubles& g)
  {
    const Doubles f = s * e[i];
    const Doubles b = c * e[i];
    const Doubles r = Pythag(f, g);
    failed = failed | (take & (r == Splat(0.0)));
    if (i + 1 < 2)
      e[i + 1] = Blend(take, r, e[i + 1]);
    const Doubles sNew = f / r;
    const Doubles cNew = g / r;
    const Doubles gShift = d[i + 1] - p;
    const Doubles rNew = (d[i] - gShift) * sNew + Splat(2.0) * cNew * b;
    const Doubles pNew = sNew * rNew;
    d[i + 1] = Blend(take, gShift + pNew, d[i + 1]);
    g = Blend(take, cNew * rNew - b, g);
    s = Blend(take, sNew, s);
    c = Blend(take, cNew, c);
    p = Blend(take, pNew, p);
    for (int k = 0; k < 3; ++k) {
      const Doubles next = z[k][i + 1];
      const Doubles here = z[k][i];
      z[k][i + 1] = Blend(take, sNew * here + cNew * next, next);
      z[k][i] = Blend(take, cNew * here - sNew * next, here);
    }
  }
};

}  // namespace qllanes

#else
#define QL_LANES 0
#endif

#endif
