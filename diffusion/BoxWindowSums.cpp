#include "diffusion/BoxWindowSums.h"

#include <cstring>
#include <vector>

WindowAxis WindowAxis::Cells(int extent, int size)
{
  const int h = size / 2;
  return WindowAxis{extent, extent - 1, 1 - h, h};
}

WindowAxis WindowAxis::Nodes(int extent, int size)
{
  const int h = size / 2;
  return WindowAxis{extent, extent, -h, h};
}

namespace {

long NonNegative(long n) { return n < 0 ? 0 : n; }

// Positions c whose window lies wholly inside the axis: c + first >= 0 and
// c + last <= extent - 1. Empty when begin > end.
void InnerRange(const WindowAxis& a, int& begin, int& end)
{
  begin = a.first < 0 ? -a.first : 0;
  end = a.extent - 1 - a.last;
  if (end > a.positions - 1)
    end = a.positions - 1;
}

}  // namespace

BoxWindowSums::BoxWindowSums(const WindowAxis& x, const WindowAxis& y, const WindowAxis& z)
    : ax(x), ay(y), az(z),
      rows(NonNegative(static_cast<long>(y.extent) * NonNegative(x.positions))),
      columns(NonNegative(x.extent))
{
}

// acc[i] += gy[x] for x over the x range of every position i, x ascending.
// The positions whose range lies inside the row step together across i
// (each acc[i] still takes its summands in ascending x), in AVX registers
// where the processor has AVX2: elementwise additions, the same bits.
__attribute__((target_clones("avx2", "default")))
void BoxWindowSums::AccumulateRow(const float* gy, float* acc) const
{
  const int px = ax.positions;
  int innerBegin, innerEnd;
  InnerRange(ax, innerBegin, innerEnd);
  for (int i = 0; i < px && i < innerBegin; ++i)
    for (int x = ax.Lo(i); x <= ax.Hi(i); ++x)
      acc[i] = acc[i] + gy[x];
  if (innerBegin <= innerEnd) {
    for (int o = 0; o <= ax.last - ax.first; ++o) {
      const float* go = gy + ax.first + o;
      for (int i = innerBegin; i <= innerEnd; ++i)
        acc[i] = acc[i] + go[i];
    }
  }
  for (int i = innerEnd + 1 > innerBegin ? innerEnd + 1 : innerBegin; i < px; ++i)
    for (int x = ax.Lo(i); x <= ax.Hi(i); ++x)
      acc[i] = acc[i] + gy[x];
}

void BoxWindowSums::Direct(const float* g, float* s)
{
  const int px = ax.positions;
  for (int j = 0; j < ay.positions; ++j) {
    float* sj = s + static_cast<long>(j) * px;
    for (int i = 0; i < px; ++i)
      sj[i] = 0.0f;
    for (int y = ay.Lo(j); y <= ay.Hi(j); ++y)
      AccumulateRow(g + static_cast<long>(y) * ax.extent, sj);
  }
}

void BoxWindowSums::RowSums(const float* g)
{
  const int px = ax.positions;
  for (int y = 0; y < ay.extent; ++y) {
    float* ry = rows.get() + static_cast<long>(y) * px;
    for (int i = 0; i < px; ++i)
      ry[i] = 0.0f;
    AccumulateRow(g + static_cast<long>(y) * ax.extent, ry);
  }
}

void BoxWindowSums::Running(const float* g, float* s)
{
  const int px = ax.positions;
  const int py = ay.positions;
  const int nx = ax.extent;
  if (px <= 0 || py <= 0)
    return;
  // Position (0, 0): one running sum over its window.
  float s00 = 0.0f;
  const int y0 = ay.Lo(0), y1 = ay.Hi(0);
  for (int y = y0; y <= y1; ++y)
    for (int x = ax.Lo(0); x <= ax.Hi(0); ++x)
      s00 = s00 + g[x + static_cast<long>(nx) * y];
  s[0] = s00;
  // Row 0: columns over the y range of row 0 leave and enter.
  float* col = columns.get();
  for (int x = 0; x < nx; ++x)
    col[x] = 0.0f;
  for (int y = y0; y <= y1; ++y) {
    const float* gy = g + static_cast<long>(y) * nx;
    for (int x = 0; x < nx; ++x)
      col[x] = col[x] + gy[x];
  }
  for (int i = 1; i < px; ++i) {
    float v = s[i - 1];
    const int leaving = i - 1 + ax.first;
    const int entering = i + ax.last;
    if (leaving >= 0)
      v = v - col[leaving];
    if (entering <= nx - 1)
      v = v + col[entering];
    s[i] = v;
  }
  // Rows 1..: every column i steps from row j - 1 to row j.
  RowSums(g);
  const float* r = rows.get();
  for (int j = 1; j < py; ++j) {
    const float* prev = s + static_cast<long>(j - 1) * px;
    float* cur = s + static_cast<long>(j) * px;
    const int leaving = j - 1 + ay.first;
    const int entering = j + ay.last;
    const float* out = leaving >= 0 ? r + static_cast<long>(leaving) * px : nullptr;
    const float* in = entering <= ay.extent - 1 ? r + static_cast<long>(entering) * px : nullptr;
    if (out != nullptr && in != nullptr) {
      for (int i = 0; i < px; ++i)
        cur[i] = (prev[i] - out[i]) + in[i];
    } else if (out != nullptr) {
      for (int i = 0; i < px; ++i)
        cur[i] = prev[i] - out[i];
    } else if (in != nullptr) {
      for (int i = 0; i < px; ++i)
        cur[i] = prev[i] + in[i];
    } else {
      for (int i = 0; i < px; ++i)
        cur[i] = prev[i];
    }
  }
}

// Eight positions at a time in a register, while their window's planes are
// added (elementwise additions: the same bits in AVX or SSE registers).
__attribute__((target_clones("avx2", "default")))
void BoxWindowSums::Gather(const float* ring, int z, int& written, float* out) const
{
  typedef float Eight __attribute__((vector_size(32)));
  const long n = PlanePositions();
  const int depth = Depth();
  std::vector<const float*> planes(static_cast<std::size_t>(depth));
  for (; written < az.positions && az.Hi(written) <= z; ++written) {
    int count = 0;
    for (int plane = az.Lo(written); plane <= az.Hi(written); ++plane)
      planes[static_cast<std::size_t>(count++)] = ring + n * (plane % depth);
    float* o = out + n * written;
    long p = 0;
    for (; p + 8 <= n; p += 8) {
      Eight acc = {};
      for (int k = 0; k < count; ++k) {
        Eight v;
        std::memcpy(&v, planes[static_cast<std::size_t>(k)] + p, sizeof v);
        acc = acc + v;
      }
      std::memcpy(o + p, &acc, sizeof acc);
    }
    for (; p < n; ++p) {
      float acc = 0.0f;
      for (int k = 0; k < count; ++k)
        acc = acc + planes[static_cast<std::size_t>(k)][p];
      o[p] = acc;
    }
  }
}
