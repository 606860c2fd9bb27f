/*
 * Precomputes, for one element shape, the element's faces packed two to a 512-bit register and
 * each corner's list of flux additions. Add then computes all face fluxes for one diffusion tensor
 * and stages them in a per-face buffer. It applies each corner's additions with one gather and one
 * scatter per row. The constructor's face order and term lists fix the order of additions, so Add
 * must follow them as built.
 */
#include "diffusion/WideElementAssembly.h"

#include <immintrin.h>

bool WideElementAssembly::Available()
{
  // Both are needed: Add uses 512-bit arithmetic, and its 256-bit scatter needs VL.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

WideElementAssembly::WideElementAssembly(
    const float (&gradient)[kCorners][kFacesPerCorner][3][kCorners],
    const float (&normal)[kCorners][kFacesPerCorner][3],
    const int (&neighbour)[kCorners][kFacesPerCorner])
    : termCount{}
{
  int faces[kFaces];
  int total = 0;
  // Owner corners, then faces: the order of the plain assembly.
  for (int p = 0; p < kCorners; ++p)
    for (int q = 0; q < kFacesPerCorner; ++q)
    {
      const int nb = neighbour[p][q];
      if (nb < 0)
        continue;
      const int f = kFacesPerCorner * p + q;
      faces[total++] = f;
      term[p][termCount[p]++] = f;
      // The neighbour's row receives the same face's flux negated, which Add stores kFaces further
      // on in its flux buffer.
      term[nb][termCount[nb]++] = f + kFaces;
    }
  pairCount = (total + 1) / 2;
  for (int i = 0; i < pairCount; ++i)
    for (int h = 0; h < 2; ++h)
    {
      // With an odd count, the last pair's second half repeats the last face's data but gets
      // pairFace -1; e.g. total 5 gives pairCount 3, and pair 2 holds face 4 twice.
      const int at = 2 * i + h < total ? 2 * i + h : total - 1;
      pairFace[i][h] = 2 * i + h < total ? faces[at] : -1;
      const int p = faces[at] / kFacesPerCorner, q = faces[at] % kFacesPerCorner;
      for (int c = 0; c < 3; ++c)
        for (int a = 0; a < kCorners; ++a)
        {
          g[i][c][kCorners * h + a] = gradient[p][q][c][a];
          n[i][c][kCorners * h + a] = normal[p][q][c];
        }
    }
}

__attribute__((target("avx512f,avx512vl")))
void WideElementAssembly::Add(const DiffusionAxes& axes, float* const* rowValues,
                              const int* const* cornerSlots) const
{
  __m512 v[3][3];
  __m512 d[3];
  for (int k = 0; k < 3; ++k)
  {
    d[k] = _mm512_set1_ps(axes.diffusivity[k]);
    for (int c = 0; c < 3; ++c)
      v[k][c] = _mm512_set1_ps(axes.vector[k][c]);
  }
  const __m512 quarter = _mm512_set1_ps(0.25f);
  const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
  // Face f's fluxes at flux[f], their negations at flux[kFaces + f].
  alignas(64) float flux[2 * kFaces][kCorners];
  for (int i = 0; i < pairCount; ++i)
  {
    const __m512 gx = _mm512_loadu_ps(g[i][0]);
    const __m512 gy = _mm512_loadu_ps(g[i][1]);
    const __m512 gz = _mm512_loadu_ps(g[i][2]);
    __m512 w[3];
    for (int k = 0; k < 3; ++k)
      w[k] = _mm512_mul_ps(
          d[k], _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v[k][0], gx), _mm512_mul_ps(v[k][1], gy)),
                              _mm512_mul_ps(v[k][2], gz)));
    __m512 f[3];
    for (int c = 0; c < 3; ++c)
      f[c] = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(w[0], v[0][c]), _mm512_mul_ps(w[1], v[1][c])),
                           _mm512_mul_ps(w[2], v[2][c]));
    const __m512 dot = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(f[0], _mm512_loadu_ps(n[i][0])),
                                                   _mm512_mul_ps(f[1], _mm512_loadu_ps(n[i][1]))),
                                     _mm512_mul_ps(f[2], _mm512_loadu_ps(n[i][2])));
    // The quarter multiplies after the dot product, keeping the scalar order of operations so each
    // lane's bits match.
    const __m512 result = _mm512_mul_ps(quarter, dot);
    // Negation flips the sign bit only, as the scalar unary minus does.
    const __m512 negated = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(result), sign));
    alignas(64) float lanes[2][kPairLanes];
    _mm512_store_ps(lanes[0], result);
    _mm512_store_ps(lanes[1], negated);
    for (int h = 0; h < 2; ++h)
    {
      const int face = pairFace[i][h];
      if (face < 0)
        continue;
      // Each half is 8 floats (32 bytes) in 64-byte aligned buffers, so the aligned 256-bit loads
      // and stores hold; a -1 half is dropped.
      _mm256_store_ps(flux[face], _mm256_load_ps(lanes[0] + kCorners * h));
      _mm256_store_ps(flux[kFaces + face], _mm256_load_ps(lanes[1] + kCorners * h));
    }
  }
  // The flux comes first in every addition, as in the per-face assembly.
  for (int r = 0; r < kCorners; ++r)
  {
    float* row = rowValues[r];
    const __m256i slot = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cornerSlots[r]));
    // Scale 4 is the size of a float, so the slots are element positions in the row.
    __m256 entry = _mm256_i32gather_ps(row, slot, 4);
    for (int t = 0; t < termCount[r]; ++t)
      entry = _mm256_add_ps(_mm256_load_ps(flux[term[r][t]]), entry);
    _mm256_i32scatter_ps(row, slot, entry, 4);
  }
}
