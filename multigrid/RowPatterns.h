#ifndef MULTIGRID_ROWPATTERNS_H
#define MULTIGRID_ROWPATTERNS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/linearalgebra/SparseMatrix.h"
#include "multigrid/EightRowLanes.h"

// Flat read access to the rows of a matrix for the solver's matrix passes.
//
// On a grid operator almost every row has the same column offsets as its
// neighbour (27 distinct offset patterns on a 27-point box). When every row
// lies in its place in the matrix's slab, the rows are read as
// (slab values, shared offset pattern): one 2-byte pattern number per row
// instead of a column per entry, and four or eight consecutive rows of one
// pattern are multiplied in lockstep. Otherwise rows are read through their Line.
// Either way every row product is summed in entry order from 0, so the
// results carry the bits of A x.
template <class T>
class RowPatterns
{
public:
  // One row: values a[0..length-1], x read at base[index[k]].
  struct Row
  {
    const T* values;
    const int* index;
    int length;
    int shift;  // base = x + shift
  };

  int n;
  // Largest column minus row over all entries (at least 0): row i reads
  // vector elements up to i + ahead.
  int ahead;
  // Entries of the longest row.
  int longest;
  // Single-precision groups of eight rows run in one AVX register where the
  // processor has AVX2 (same bits); off, in two SSE ones.
  bool eightLanes = eightrowlanes::Available();

  explicit RowPatterns(const SparseMatrix<T>& A)
      : n(A.rows.total), ahead(0), longest(0), lines(A.rows.data.data), slab(A.SlabValues()),
        stride(static_cast<std::size_t>(A.Reserve())), patterned(A.SlabValues() != nullptr)
  {
    if (patterned && TakeNotedShapes(A.NotedRowShapes()))
      return;
    if (patterned)
      pattern.resize(static_cast<std::size_t>(n) + 1);
    int farthest = 0;
    int widest = 0;
    int previous = -1;
    for (int i = 1; i <= n; ++i) {
      const Line<T>& line = lines[i];
      const int* columns = line.columns.first;
      const int count = line.length;
      widest = count > widest ? count : widest;
      for (int k = 0; k < count; ++k)
        farthest = columns[k] - i > farthest ? columns[k] - i : farthest;
      if (!patterned)
        continue;
      if (line.values.first != slab + static_cast<std::size_t>(i - 1) * stride) {
        DropPatterns();
        continue;
      }
      const int p = (previous >= 0 && Matches(previous, columns, count, i)) ? previous : Find(columns, count, i);
      if (p < 0) {
        DropPatterns();
        continue;
      }
      pattern[i] = static_cast<std::uint16_t>(p);
      previous = p;
    }
    ahead = farthest;
    longest = widest;
    byHash.clear();
  }

  bool Patterned() const { return patterned; }

  Row Get(int i) const
  {
    if (patterned) {
      const int p = pattern[i];
      return Row{slab + static_cast<std::size_t>(i - 1) * stride, offsets.data() + start[p], length[p], i};
    }
    const Line<T>& line = lines[i];
    return Row{line.values.first, line.columns.first, line.length, 0};
  }

  // Rows i..i+3 share one pattern and lie one stride apart.
  bool FourAlike(int i) const
  {
    if (!patterned || i + 3 > n)
      return false;
    const std::uint16_t p = pattern[i];
    return pattern[i + 1] == p && pattern[i + 2] == p && pattern[i + 3] == p;
  }

  // Rows i..i+7 share one pattern and lie one stride apart.
  bool EightAlike(int i) const
  {
    if (!patterned || i + 7 > n)
      return false;
    const std::uint16_t p = pattern[i];
    for (int r = 1; r < 8; ++r)
      if (pattern[i + r] != p)
        return false;
    return true;
  }

  std::size_t Stride() const { return stride; }

private:
  const Line<T>* lines;
  const T* slab;
  std::size_t stride;
  bool patterned;
  std::vector<std::uint16_t> pattern;  // per row
  std::vector<int> start;              // per pattern: first offset
  std::vector<int> length;             // per pattern
  std::vector<int> offsets;            // column - row, pattern after pattern
  std::vector<int> sameHash;           // per pattern: next pattern with its hash, -1 at the end
  std::unordered_map<std::uint64_t, int> byHash;

  static constexpr int maxPatterns = 65535;

  static std::uint64_t Hash(const int* columns, int count, int i)
  {
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(count);
    for (int k = 0; k < count; ++k) {
      h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(columns[k] - i));
      h *= 1099511628211ull;
    }
    return h;
  }

  bool Matches(int p, const int* columns, int count, int i) const
  {
    if (length[p] != count)
      return false;
    const int* d = offsets.data() + start[p];
    int differ = 0;
    for (int k = 0; k < count; ++k)
      differ |= d[k] ^ (columns[k] - i);
    return differ == 0;
  }

  // The pattern of a row, added when new; -1 when there are too many.
  int Find(const int* columns, int count, int i)
  {
    const std::uint64_t h = Hash(columns, count, i);
    auto found = byHash.find(h);
    int p = found == byHash.end() ? -1 : found->second;
    for (; p >= 0; p = sameHash[p])
      if (Matches(p, columns, count, i))
        return p;
    if (static_cast<int>(start.size()) >= maxPatterns)
      return -1;
    p = static_cast<int>(start.size());
    start.push_back(static_cast<int>(offsets.size()));
    length.push_back(count);
    for (int k = 0; k < count; ++k)
      offsets.push_back(columns[k] - i);
    sameHash.push_back(found == byHash.end() ? -1 : found->second);
    byHash[h] = p;
    return p;
  }

  // The rows' shapes as the sweep that laid them out noted them (every row
  // in its place in the slab): no column is read.
  bool TakeNotedShapes(const RowShapes* noted)
  {
    if (noted == nullptr || noted->shapeOfRow.size() != static_cast<std::size_t>(n) + 1 ||
        noted->offsets.size() > static_cast<std::size_t>(maxPatterns))
      return false;
    for (const std::vector<int>& shape : noted->offsets) {
      start.push_back(static_cast<int>(offsets.size()));
      length.push_back(static_cast<int>(shape.size()));
      offsets.insert(offsets.end(), shape.begin(), shape.end());
    }
    pattern = noted->shapeOfRow;
    ahead = noted->ahead;
    longest = noted->longest;
    return true;
  }

  void DropPatterns()
  {
    patterned = false;
    std::vector<std::uint16_t>().swap(pattern);
    std::vector<int>().swap(start);
    std::vector<int>().swap(length);
    std::vector<int>().swap(offsets);
    std::vector<int>().swap(sameHash);
    byHash.clear();
  }
};

// Products of R consecutive rows with NV vectors, rows r = 0..R-1 at
// values a + r * stride, reading vector v at base[v][index[k] + r]. With
// MAG, also the sum of |a x| for the last vector. Each sum runs over the
// entries in order, from 0.
template <class T, int R, int NV, bool MAG>
inline void RowProducts(const T* a, std::size_t stride, const int* index, int length, const T* const* base,
                        T (&out)[R][NV], T (&magnitude)[R])
{
  T acc[R][NV];
  T mag[R];
  for (int r = 0; r < R; ++r) {
    mag[r] = T(0);
    for (int v = 0; v < NV; ++v)
      acc[r][v] = T(0);
  }
  for (int k = 0; k < length; ++k) {
    const int c = index[k];
    for (int r = 0; r < R; ++r) {
      const T ak = a[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(k)];
      for (int v = 0; v < NV; ++v) {
        const T product = ak * base[v][c + r];
        acc[r][v] += product;
        if (MAG && v == NV - 1)
          mag[r] += std::fabs(product);
      }
    }
  }
  for (int r = 0; r < R; ++r) {
    magnitude[r] = mag[r];
    for (int v = 0; v < NV; ++v)
      out[r][v] = acc[r][v];
  }
}

// G groups of four rows that share a pattern.
template <class T, int G, int NV, bool MAG>
struct LaneRows
{
  static void Products(const T* a, std::size_t stride, const int* index, int length, const T* const* base,
                       T (&out)[4 * G][NV], T (&magnitude)[4 * G])
  {
    RowProducts<T, 4 * G, NV, MAG>(a, stride, index, length, base, out, magnitude);
  }
};

#if defined(__SSE2__)
// Single precision with the rows in the lanes of SSE registers: every lane
// runs its row's sums in entry order, with the same single-precision
// operations as the scalar loop. Two groups of four rows give two
// independent chains of additions, so one's latency hides the other's.
template <int G, int NV, bool MAG>
struct LaneRows<float, G, NV, MAG>
{
  static void Products(const float* a, std::size_t stride, const int* index, int length,
                       const float* const* base, float (&out)[4 * G][NV], float (&magnitude)[4 * G])
  {
    __m128 acc[G][NV];
    __m128 mag[G];
    const float* rows[4 * G];
    for (int g = 0; g < G; ++g) {
      mag[g] = _mm_setzero_ps();
      for (int v = 0; v < NV; ++v)
        acc[g][v] = _mm_setzero_ps();
    }
    for (int r = 0; r < 4 * G; ++r)
      rows[r] = a + static_cast<std::size_t>(r) * stride;
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (int k = 0; k < length; ++k) {
      const int c = index[k];
      for (int g = 0; g < G; ++g) {
        const float* const* q = rows + 4 * g;
        const __m128 ak = _mm_set_ps(q[3][k], q[2][k], q[1][k], q[0][k]);
        for (int v = 0; v < NV; ++v) {
          const __m128 product = _mm_mul_ps(ak, _mm_loadu_ps(base[v] + c + 4 * g));
          acc[g][v] = _mm_add_ps(acc[g][v], product);
          if (MAG && v == NV - 1)
            mag[g] = _mm_add_ps(mag[g], _mm_and_ps(product, absMask));
        }
      }
    }
    float lanes[4];
    for (int g = 0; g < G; ++g) {
      for (int v = 0; v < NV; ++v) {
        _mm_storeu_ps(lanes, acc[g][v]);
        for (int r = 0; r < 4; ++r)
          out[4 * g + r][v] = lanes[r];
      }
      _mm_storeu_ps(magnitude + 4 * g, mag[g]);
    }
  }
};
#endif

// The last row of the group of rows multiplied together from row i.
template <class T>
int GroupEnd(const RowPatterns<T>& rows, int i)
{
  return i + (rows.EightAlike(i) ? 8 : rows.FourAlike(i) ? 4 : 1) - 1;
}

// Multiplies the group of rows from row i (see GroupEnd) with NV vectors and
// runs finish(row, products, magnitude) for each, in row order; returns the
// row after the group.
template <class T, int NV, bool MAG, class Finish>
int MultiplyGroup(const RowPatterns<T>& rows, int i, const T* const (&vectors)[NV], Finish finish)
{
  const int last = GroupEnd(rows, i);
  const int group = last - i + 1;
  const typename RowPatterns<T>::Row row = rows.Get(i);
  const T* base[NV];
  for (int v = 0; v < NV; ++v)
    base[v] = vectors[v] + row.shift;
  if (group == 8) {
    T out[8][NV];
    T magnitude[8];
#if EIGHT_ROW_LANES
    if constexpr (std::is_same<T, float>::value) {
      if (rows.eightLanes)
        eightrowlanes::Products<NV, MAG>(row.values, rows.Stride(), row.index, row.length, base, out,
                                         magnitude);
      else
        LaneRows<T, 2, NV, MAG>::Products(row.values, rows.Stride(), row.index, row.length, base, out,
                                          magnitude);
    } else
#endif
    LaneRows<T, 2, NV, MAG>::Products(row.values, rows.Stride(), row.index, row.length, base, out, magnitude);
    for (int r = 0; r < 8; ++r)
      finish(i + r, out[r], magnitude[r]);
  } else if (group == 4) {
    T out[4][NV];
    T magnitude[4];
    LaneRows<T, 1, NV, MAG>::Products(row.values, rows.Stride(), row.index, row.length, base, out, magnitude);
    for (int r = 0; r < 4; ++r)
      finish(i + r, out[r], magnitude[r]);
  } else {
    T out[1][NV];
    T magnitude[1];
    RowProducts<T, 1, NV, MAG>(row.values, rows.Stride(), row.index, row.length, base, out, magnitude);
    finish(i, out[0], magnitude[0]);
  }
  return last + 1;
}

// One pass over the rows in increasing order: before row i is multiplied,
// produce(j) has run for every j up to min(n, i + ahead), in order; then
// finish(i, products, magnitude) runs for row i, in row order. NV vectors
// (with MAG, the magnitude for the last one).
template <class T, int NV, bool MAG, class Produce, class Finish>
void MatrixPass(const RowPatterns<T>& rows, const T* const (&vectors)[NV], Produce produce, Finish finish)
{
  int ready = 0;
  const int n = rows.n;
  int i = 1;
  while (i <= n) {
    const int last = GroupEnd(rows, i);
    const int need = last + rows.ahead < n ? last + rows.ahead : n;
    while (ready < need)
      produce(++ready);
    i = MultiplyGroup<T, NV, MAG>(rows, i, vectors, finish);
  }
}

#endif
