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
// The lanes are the compiler's generic vectors: the same code becomes SSE2
// (two lanes per register) in an ordinary function and AVX (four lanes per
// register) in a function built for AVX2, into which everything here is
// inlined. Elementwise IEEE operations give the same bits at every width.
// Built where SSE2 is (every x86-64 processor has it); elsewhere QL_LANES is
// 0 and callers decompose one matrix at a time.

#if defined(__SSE2__) && defined(__GNUC__)
#define QL_LANES 1
#include <cstring>
#include <emmintrin.h>

// Inlined into the caller, so that the caller's instruction set applies and
// the eight-lane values stay in registers.
#define QL_INLINE inline __attribute__((always_inline))

namespace qllanes
{
constexpr int kLanes = 8;

// Eight lanes as kLanes / W registers of W doubles (W = 2: SSE2, 4: AVX);
// every operation works register by register, lane by lane.
template <int W>
struct Doubles
{
  typedef double Reg __attribute__((vector_size(8 * W)));
  Reg v[kLanes / W];
};

// Lane masks have all bits set or none.
template <int W>
struct Mask
{
  typedef decltype(typename Doubles<W>::Reg{} < typename Doubles<W>::Reg{}) Reg;
  Reg v[kLanes / W];
};

#define QL_LANEWISE(Type, expression) \
  Type r;                             \
  for (int k = 0; k < kLanes / W; ++k) \
    r.v[k] = expression;              \
  return r

template <int W>
QL_INLINE Doubles<W> Splat(double x)
{
  typename Doubles<W>::Reg all;
  for (int i = 0; i < W; ++i)
    all[i] = x;
  QL_LANEWISE(Doubles<W>, all);
}
template <int W>
QL_INLINE Doubles<W> operator+(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Doubles<W>, a.v[k] + b.v[k]);
}
template <int W>
QL_INLINE Doubles<W> operator-(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Doubles<W>, a.v[k] - b.v[k]);
}
template <int W>
QL_INLINE Doubles<W> operator*(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Doubles<W>, a.v[k] * b.v[k]);
}
template <int W>
QL_INLINE Doubles<W> operator/(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Doubles<W>, a.v[k] / b.v[k]);
}
template <int W>
QL_INLINE Doubles<W> operator-(Doubles<W> a)
{
  QL_LANEWISE(Doubles<W>, -a.v[k]);
}
template <class Reg>
QL_INLINE Reg AbsOf(Reg a)
{
  typedef decltype(a < a) Bits;
  return reinterpret_cast<Reg>(reinterpret_cast<Bits>(a) & ~reinterpret_cast<Bits>(-Reg{}));
}
template <int W>
QL_INLINE Doubles<W> Abs(Doubles<W> a)
{
  QL_LANEWISE(Doubles<W>, AbsOf(a.v[k]));
}
// Ordered compares, false for NaN, as the scalar operators.
template <int W>
QL_INLINE Mask<W> operator==(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Mask<W>, a.v[k] == b.v[k]);
}
template <int W>
QL_INLINE Mask<W> operator>=(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Mask<W>, a.v[k] >= b.v[k]);
}
template <int W>
QL_INLINE Mask<W> operator<(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Mask<W>, a.v[k] < b.v[k]);
}
template <int W>
QL_INLINE Mask<W> operator&(Mask<W> a, Mask<W> b)
{
  QL_LANEWISE(Mask<W>, a.v[k] & b.v[k]);
}
template <int W>
QL_INLINE Mask<W> operator|(Mask<W> a, Mask<W> b)
{
  QL_LANEWISE(Mask<W>, a.v[k] | b.v[k]);
}
// a and not b
template <int W>
QL_INLINE Mask<W> AndNot(Mask<W> a, Mask<W> b)
{
  QL_LANEWISE(Mask<W>, a.v[k] & ~b.v[k]);
}
template <int W>
QL_INLINE Doubles<W> Blend(Mask<W> mask, Doubles<W> yes, Doubles<W> no)
{
  QL_LANEWISE(Doubles<W>, mask.v[k] ? yes.v[k] : no.v[k]);
}

// Correctly rounded, as std::sqrt, two lanes at a time (a wider root is no
// faster: the divider is the limit).
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));
QL_INLINE Pair SqrtOf(Pair a)
{
  return _mm_sqrt_pd(a);
}
QL_INLINE Quad SqrtOf(Quad a)
{
  const Pair low = _mm_sqrt_pd(__builtin_shufflevector(a, a, 0, 1));
  const Pair high = _mm_sqrt_pd(__builtin_shufflevector(a, a, 2, 3));
  return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

// The float register with as many lanes as a double register.
typedef float FloatPair __attribute__((vector_size(8)));
typedef float FloatQuad __attribute__((vector_size(16)));
template <class Reg>
struct FloatsOf;
template <>
struct FloatsOf<Pair>
{
  typedef FloatPair Type;
  typedef decltype(FloatPair{} < FloatPair{}) Mask;
};
template <>
struct FloatsOf<Quad>
{
  typedef FloatQuad Type;
  typedef decltype(FloatQuad{} < FloatQuad{}) Mask;
};

// pythag on one register of lanes, on values rounded to float: the same
// float quotient and square, double root, float result; B = 0 (A not
// greater) gives 0.
template <class Reg>
QL_INLINE Reg PythagOf(Reg a, Reg b)
{
  typedef typename FloatsOf<Reg>::Type Floats;
  typedef typename FloatsOf<Reg>::Mask FloatMask;
  const Floats absa = AbsOf(__builtin_convertvector(a, Floats));
  const Floats absb = AbsOf(__builtin_convertvector(b, Floats));
  const FloatMask greater = absa > absb;
  const FloatMask zero = ~greater & (absb == Floats{});
  const Floats big = greater ? absa : absb;
  const Floats small = greater ? absb : absa;
  const Floats q = small / big;
  const Floats q2 = q * q;
  Reg one;
  for (int i = 0; i < static_cast<int>(sizeof(Reg) / sizeof(double)); ++i)
    one[i] = 1.0;
  const Reg root = SqrtOf(one + __builtin_convertvector(q2, Reg));
  const Floats r = __builtin_convertvector(__builtin_convertvector(big, Reg) * root, Floats);
  return __builtin_convertvector(zero ? Floats{} : r, Reg);
}
template <int W>
QL_INLINE Doubles<W> Pythag(Doubles<W> a, Doubles<W> b)
{
  QL_LANEWISE(Doubles<W>, PythagOf(a.v[k], b.v[k]));
}

#undef QL_LANEWISE

// tqli's Sign(a, b): |a| with the sign of b (b >= 0 counts as positive).
template <int W>
QL_INLINE Doubles<W> Sign(Doubles<W> a, Doubles<W> b)
{
  const Doubles<W> magnitude = Abs(a);
  return Blend(b >= Splat<W>(0.0), magnitude, -magnitude);
}

// W doubles per register.
template <int W>
struct QlLanes
{
  typedef qllanes::Doubles<W> Doubles;
  typedef qllanes::Mask<W> Mask;
  static Doubles Splat(double x) { return qllanes::Splat<W>(x); }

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

  static void Set(Doubles& x, int lane, double value) { x.v[lane / W][lane % W] = value; }
  static double At(const Doubles& x, int lane) { return x.v[lane / W][lane % W]; }

  // d and e as tred2 leaves them (1-based, e[1] = 0), z its transformation.
  QL_INLINE void Load(int lane, const double* dIn, const double* eIn, const double (*a)[4])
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
    failed.v[lane / W][lane % W] = 0;
  }

  // An empty lane: finished, its values unused.
  QL_INLINE void Park(int lane)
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
    failed.v[lane / W][lane % W] = 0;
  }

  QL_INLINE bool Failed(int lane) const { return failed.v[lane / W][lane % W] != 0; }
  QL_INLINE bool Finished(int lane) const { return At(l, lane) == 3.0 || Failed(lane); }

  // 1-based results as tqli leaves them: eigenvalue k in d[k], eigenvector
  // k in column k of a.
  QL_INLINE void Read(int lane, double* dOut, double (*a)[4]) const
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
