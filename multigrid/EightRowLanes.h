#ifndef MULTIGRID_EIGHTROWLANES_H
#define MULTIGRID_EIGHTROWLANES_H

#include <cstddef>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define EIGHT_ROW_LANES 1
#endif

// Products of eight consecutive rows of one pattern (values a + r * stride,
// r = 0..7) with NV vectors, the rows in the eight lanes of one AVX register,
// for processors with AVX2. Each row's values are loaded eight entries at a
// time and turned into entry columns in registers (an 8 x 8 transpose), not
// gathered entry by entry. Every lane sums its row's products in entry order
// from 0 with the single-precision operations of the scalar loop (and, with
// MAG, the sum of |a x| for the last vector), so the bits are the plain ones.
namespace eightrowlanes
{

// Whether the processor runs the AVX2 version.
inline bool Available()
{
#if EIGHT_ROW_LANES
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

#if EIGHT_ROW_LANES
// Turns rows r[0..7] into columns: r[j] lane i becomes old r[i] lane j.
__attribute__((target("avx2"))) inline void Transpose(__m256 (&r)[8])
{
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
  const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
  const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44);
  const __m256 s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44);
  const __m256 s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44);
  const __m256 s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44);
  const __m256 s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Row r reads vector v at base[v][index[k] + r]. Loads stay inside each
// row's `length` values (a masked load for the last entries).
template <int NV, bool MAG>
__attribute__((target("avx2"))) void Products(const float* a, std::size_t stride, const int* index,
                                              int length, const float* const* base,
                                              float (&out)[8][NV], float (&magnitude)[8])
{
  __m256 acc[NV];
  for (int v = 0; v < NV; ++v)
    acc[v] = _mm256_setzero_ps();
  __m256 mag = _mm256_setzero_ps();
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  for (int k0 = 0; k0 < length; k0 += 8)
  {
    const int count = length - k0 < 8 ? length - k0 : 8;
    __m256 column[8];
    if (count == 8)
    {
      for (int r = 0; r < 8; ++r)
        column[r] = _mm256_loadu_ps(a + static_cast<std::size_t>(r) * stride + k0);
    }
    else
    {
      const __m256i mask =
          _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      for (int r = 0; r < 8; ++r)
        column[r] = _mm256_maskload_ps(a + static_cast<std::size_t>(r) * stride + k0, mask);
    }
    Transpose(column);
    for (int j = 0; j < count; ++j)
    {
      const int c = index[k0 + j];
      for (int v = 0; v < NV; ++v)
      {
        const __m256 product = _mm256_mul_ps(column[j], _mm256_loadu_ps(base[v] + c));
        acc[v] = _mm256_add_ps(acc[v], product);
        if (MAG && v == NV - 1)
          mag = _mm256_add_ps(mag, _mm256_and_ps(product, absMask));
      }
    }
  }
  alignas(32) float lanes[8];
  for (int v = 0; v < NV; ++v)
  {
    _mm256_store_ps(lanes, acc[v]);
    for (int r = 0; r < 8; ++r)
      out[r][v] = lanes[r];
  }
  _mm256_storeu_ps(magnitude, mag);
}
#endif

} // namespace eightrowlanes

#endif
