#include "diffusion/MomentTensors.h"

#include <cmath>

#include "diffusion/Eigen.h"
// The QL lanes' AVX registers only ever live inside the function built for
// AVX2, everything there inlined: no call passes them, whatever the ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "diffusion/QlLanes.h"
#include "diffusion/Tred2Lanes.h"

MomentArrays::MomentArrays(MomentCube& c)
    : q{c.GetMassPointer(), c.GetFP1Pointer(),  c.GetFP2Pointer(),  c.GetFP3Pointer(),
        c.GetIT11Pointer(), c.GetIT12Pointer(), c.GetIT13Pointer(), c.GetIT22Pointer(),
        c.GetIT23Pointer(), c.GetIT33Pointer()}
{
}

void CentreMoments(MomentArrays& m, long count)
{
  const float* mass = m.q[0];
  for (int axis = 1; axis <= 3; ++axis) {
    float* fp = m.q[axis];
    for (long e = 0; e < count; ++e)
      if (mass[e] != 0.0f)
        fp[e] = fp[e] / mass[e];
  }
  // Second moment q = 4..9 and the two axes of its component.
  static const int kAxes[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
  for (int c = 0; c < 6; ++c) {
    float* it = m.q[4 + c];
    const float* fa = m.q[kAxes[c][0]];
    const float* fb = m.q[kAxes[c][1]];
    for (long e = 0; e < count; ++e)
      it[e] = it[e] - (fa[e] * fb[e]) * mass[e];
  }
}

namespace {

struct FlatOutput
{
  float* values;
  float* vectors;
  void operator()(long e, const double* d, double* const* a) const
  {
    float* v = values + 3 * e;
    float* w = vectors + 9 * e;
    for (int k = 1; k <= 3; ++k) {
      v[k - 1] = static_cast<float>(d[k]);
      for (int r = 1; r <= 3; ++r)
        w[3 * (k - 1) + r - 1] = static_cast<float>(a[r][k]);
    }
  }
};

struct VectorOutput
{
  Vector<float>* values;
  Vector<float>* vectors;
  void operator()(long e, const double* d, double* const* a) const
  {
    Vector<float>& v = values[e];
    Vector<float>& w = vectors[e];
    for (int k = 1; k <= 3; ++k) {
      v[k] = static_cast<float>(d[k]);
      for (int r = 1; r <= 3; ++r)
        w[3 * (k - 1) + r] = static_cast<float>(a[r][k]);
    }
  }
};

// A diagonal tensor (every off-diagonal entry +0 or -0, no NaN on the
// diagonal) passes the reduction and the QL iteration untouched: the
// eigenvalues are its diagonal in place and the eigenvectors the unit
// vectors. Windows of background give such tensors (all zero) in bulk.
inline bool PassesUntouched(const MomentArrays& m, long e)
{
  return m.q[5][e] == 0.0f && m.q[6][e] == 0.0f && m.q[8][e] == 0.0f && !std::isnan(m.q[4][e]) &&
         !std::isnan(m.q[7][e]) && !std::isnan(m.q[9][e]);
}

// The tensor of entry e as a symmetric 1-based 3 x 3 matrix.
template <class Matrix>
void LoadTensor(const MomentArrays& m, long e, Matrix a)
{
  a[1][1] = m.q[4][e];
  a[1][2] = m.q[5][e];
  a[1][3] = m.q[6][e];
  a[2][1] = m.q[5][e];
  a[2][2] = m.q[7][e];
  a[2][3] = m.q[8][e];
  a[3][1] = m.q[6][e];
  a[3][2] = m.q[8][e];
  a[3][3] = m.q[9][e];
}

// tred2 and tqli of one entry, on a 1-based matrix on the stack (any number
// of threads may decompose at once).
template <class Output>
void DecomposeOne(const MomentArrays& m, long e, const Output& out)
{
  double rows[4][4];
  double* a[4] = {rows[0], rows[1], rows[2], rows[3]};
  double d[4];
  double off[4];
  LoadTensor(m, e, a);
  tred2(a, 3, d, off);
  tqli(d, off, 3, a);
  out(e, d, a);
}

template <class Output>
void OutputLocal(const Output& out, long e, const double* d, double (*rows)[4])
{
  double* a[4] = {rows[0], rows[1], rows[2], rows[3]};
  out(e, d, a);
}

template <class Output>
void OutputDiagonal(const MomentArrays& m, long e, const Output& out)
{
  double rows[4][4];
  double d[4];
  d[1] = m.q[4][e];
  d[2] = m.q[7][e];
  d[3] = m.q[9][e];
  for (int r = 1; r <= 3; ++r)
    for (int k = 1; k <= 3; ++k)
      rows[r][k] = r == k ? 1.0 : 0.0;
  OutputLocal(out, e, d, rows);
}

#if QL_LANES
// Entries in ascending order go into the QL lanes after a scalar tred2; a
// lane whose entry is done hands on its result and takes the next entry.
// Entries are independent, so the order in which they finish changes no
// bit; a failed lane's entry is decomposed by tred2 and tqli themselves,
// which also write tqli's message where it has one.
// tred2 runs in the lanes too, on the next kLanes entries to be filled in
// at once (Tred2Lanes.h); the entries still enter the QL lanes one by one in
// ascending order.
template <int W>
struct ReducedEntries
{
  static constexpr int kLanes = qllanes::kLanes;
  long entry[kLanes];
  double rows[kLanes][4][4];
  double d[kLanes][4];
  double off[kLanes][4];
  int size = 0;
  int taken = 0;

  // Takes up to kLanes entries from next on that need the decomposition
  // (the others go out directly) and reduces them.
  template <class Output>
  QL_INLINE void Refill(const MomentArrays& m, long count, long& next, const Output& out)
  {
    size = 0;
    taken = 0;
    while (next < count && size < kLanes) {
      const long e = next++;
      if (PassesUntouched(m, e)) {
        OutputDiagonal(m, e, out);
        continue;
      }
      entry[size] = e;
      LoadTensor(m, e, rows[size]);
      ++size;
    }
    if (size == 0)
      return;
    typedef qllanes::QlLanes<W> Lanes;
    typename Lanes::Doubles a[4][4];
    typename Lanes::Doubles dl[4];
    typename Lanes::Doubles el[4];
    for (int lane = 0; lane < kLanes; ++lane)
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
          Lanes::Set(a[r][c], lane, lane < size ? rows[lane][r][c] : 0.0);
    qllanes::Tred2Of3<W>(a, dl, el);
    for (int lane = 0; lane < size; ++lane)
      for (int r = 1; r <= 3; ++r) {
        d[lane][r] = Lanes::At(dl[r], lane);
        off[lane][r] = Lanes::At(el[r], lane);
        for (int c = 1; c <= 3; ++c)
          rows[lane][r][c] = Lanes::At(a[r][c], lane);
      }
  }
};

// The reduction in lanes, kept out of the QL loop (whose registers it would
// crowd) and built for the lanes' width.
template <class Output>
__attribute__((noinline)) void Refill(ReducedEntries<2>& reduced, const MomentArrays& m, long count,
                                      long& next, const Output& out)
{
  reduced.Refill(m, count, next, out);
}

template <class Output>
__attribute__((noinline, target("avx2"))) void Refill(ReducedEntries<4>& reduced,
                                                      const MomentArrays& m, long count, long& next,
                                                      const Output& out)
{
  reduced.Refill(m, count, next, out);
}

template <int W, class Output>
QL_INLINE void DecomposeInLanes(const MomentArrays& m, long count, const Output& out)
{
  using qllanes::kLanes;
  qllanes::QlLanes<W> lanes;
  ReducedEntries<W> reduced;
  long owner[kLanes];
  long next = 0;
  auto fill = [&](int lane) {
    if (reduced.taken == reduced.size)
      Refill(reduced, m, count, next, out);
    if (reduced.taken < reduced.size) {
      const int k = reduced.taken++;
      lanes.Load(lane, reduced.d[k], reduced.off[k], reduced.rows[k]);
      owner[lane] = reduced.entry[k];
      return;
    }
    lanes.Park(lane);
    owner[lane] = -1;
  };
  for (int lane = 0; lane < kLanes; ++lane)
    fill(lane);
  for (;;) {
    lanes.Split();
    bool refilled = false;
    bool busy = false;
    for (int lane = 0; lane < kLanes; ++lane) {
      if (owner[lane] < 0)
        continue;
      if (!lanes.Finished(lane)) {
        busy = true;
        continue;
      }
      if (lanes.Failed(lane)) {
        DecomposeOne(m, owner[lane], out);
      } else {
        double rows[4][4];
        double d[4];
        lanes.Read(lane, d, rows);
        OutputLocal(out, owner[lane], d, rows);
      }
      fill(lane);
      refilled = refilled || owner[lane] >= 0;
    }
    if (refilled)
      continue;
    if (!busy)
      break;
    lanes.Iterate();
  }
}

// The lanes as SSE2 registers, and as AVX registers for processors that
// have AVX2: the same operations on the same lanes, so the same bits.
template <class Output>
void DecomposeInNarrowLanes(const MomentArrays& m, long count, const Output& out)
{
  DecomposeInLanes<2>(m, count, out);
}

template <class Output>
__attribute__((target("avx2"))) void DecomposeInWideLanes(const MomentArrays& m, long count,
                                                          const Output& out)
{
  DecomposeInLanes<4>(m, count, out);
}
#endif

template <class Output>
void Decompose(const MomentArrays& m, long count, const Output& out, LaneWidth width)
{
#if QL_LANES
  if (width == LaneWidth::Widest && __builtin_cpu_supports("avx2"))
    DecomposeInWideLanes(m, count, out);
  else
    DecomposeInNarrowLanes(m, count, out);
#else
  (void)width;
  for (long e = 0; e < count; ++e)
    if (PassesUntouched(m, e))
      OutputDiagonal(m, e, out);
    else
      DecomposeOne(m, e, out);
#endif
}

}  // namespace

void DecomposeTensors(const MomentArrays& m, long count, float* values, float* vectors,
                      LaneWidth width)
{
  Decompose(m, count, FlatOutput{values, vectors}, width);
}

void DecomposeTensors(const MomentArrays& m, long count, Vector<float>* values,
                      Vector<float>* vectors)
{
  Decompose(m, count, VectorOutput{values, vectors}, LaneWidth::Widest);
}
