#ifndef TESTS_MULTIGRID_LITERALCYCLES_H
#define TESTS_MULTIGRID_LITERALCYCLES_H

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/containers/List.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "multigrid/Multigrid.h"

#include "MultigridFixtures.h"

// The multigrid cycles written out plainly in double precision over a copy
// of a solver's hierarchy (its level matrices, P, R and coarse-point lists
// taken as data), to compare the solver's iterates against. Vectors are
// 0-based std::vector<double>; rows and coarse numbers stay 1-based.

namespace literal {

using Vec = std::vector<double>;

// A matrix as rows of (column, value) in stored order; rows[0] unused.
struct Rows
{
  std::vector<std::vector<std::pair<int, double>>> rows;

  int Count() const { return static_cast<int>(rows.size()) - 1; }
};

inline Rows Copy(const SparseMatrix<float>& A)
{
  Rows m;
  m.rows.resize(static_cast<size_t>(A.rows.total) + 1);
  for (int i = 1; i <= A.rows.total; ++i) {
    const Line<float>& line = A.rows.data[i];
    for (int k = 1; k <= line.length; ++k)
      m.rows[i].emplace_back(line.columns[k], static_cast<double>(line.values[k]));
  }
  return m;
}

inline Vec Copy(const MultiVector<float>& v)
{
  Vec out(static_cast<size_t>(v.total));
  for (int i = 1; i <= v.total; ++i)
    out[i - 1] = v.data[i];
  return out;
}


inline Vec Residual(const Rows& A, const Vec& b, const Vec& x)
{
  Vec r(b.size());
  for (int i = 1; i <= A.Count(); ++i) {
    double s = 0.0;
    for (const auto& e : A.rows[i])
      s += e.second * x[e.first - 1];
    r[i - 1] = b[i - 1] - s;
  }
  return r;
}

// One Gauss-Seidel sweep, rows in increasing number, the diagonal being the
// row's first stored entry; with psi, every new value is kept at or above it.
inline void Sweep(const Rows& A, const Vec& b, Vec& x, const Vec* psi = nullptr)
{
  for (int i = 1; i <= A.Count(); ++i) {
    const double d = A.rows[i].front().second;
    double s = 0.0;
    for (size_t k = 1; k < A.rows[i].size(); ++k)
      s += A.rows[i][k].second * x[A.rows[i][k].first - 1];
    double v = (b[i - 1] - s) / d;
    if (psi != nullptr)
      v = std::max((*psi)[i - 1], v);
    x[i - 1] = v;
  }
}

// A x = b by Gaussian elimination with partial pivoting on the dense matrix.
inline Vec DenseSolve(const Rows& A, const Vec& b)
{
  const int n = A.Count();
  std::vector<Vec> m(static_cast<size_t>(n), Vec(static_cast<size_t>(n) + 1, 0.0));
  for (int i = 1; i <= n; ++i) {
    for (const auto& e : A.rows[i])
      m[i - 1][e.first - 1] += e.second;
    m[i - 1][n] = b[i - 1];
  }
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c]))
        p = r;
    std::swap(m[c], m[p]);
    for (int r = c + 1; r < n; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int k = c; k <= n; ++k)
        m[r][k] -= f * m[c][k];
    }
  }
  Vec x(static_cast<size_t>(n));
  for (int r = n - 1; r >= 0; --r) {
    double s = m[r][n];
    for (int k = r + 1; k < n; ++k)
      s -= m[r][k] * x[k];
    x[r] = s / m[r][r];
  }
  return x;
}

// coarse_c = sum over fine points i of T_ic fine_i (T^T fine).
inline Vec Transposed(const Rows& T, const Vec& fine, int coarseCount)
{
  Vec coarse(static_cast<size_t>(coarseCount), 0.0);
  for (int i = 1; i <= T.Count(); ++i)
    for (const auto& e : T.rows[i])
      coarse[e.first - 1] += e.second * fine[i - 1];
  return coarse;
}

// fine_i = sum over I of P_iI coarse_I.
inline Vec Product(const Rows& P, const Vec& coarse)
{
  Vec fine(static_cast<size_t>(P.Count()), 0.0);
  for (int i = 1; i <= P.Count(); ++i)
    for (const auto& e : P.rows[i])
      fine[i - 1] += e.second * coarse[e.first - 1];
  return fine;
}

inline Vec Inject(const std::vector<int>& C, const Vec& fine)
{
  Vec coarse;
  for (int p : C)
    coarse.push_back(fine[p - 1]);
  return coarse;
}

// The matrix-dependent interpolation a solver uses without storing P: a C
// point takes its own coarse value, an F point q the values of its coarse
// neighbours k with weights a_qk / (sum of those a_qk).
inline Rows ImplicitProlongation(const Rows& A, const std::vector<int>& C)
{
  std::vector<int> number(static_cast<size_t>(A.Count()) + 1, 0);
  for (size_t r = 0; r < C.size(); ++r)
    number[C[r]] = static_cast<int>(r) + 1;
  Rows P;
  P.rows.resize(A.rows.size());
  for (int q = 1; q <= A.Count(); ++q) {
    if (number[q] != 0) {
      P.rows[q].emplace_back(number[q], 1.0);
      continue;
    }
    double s = 0.0;
    for (size_t k = 1; k < A.rows[q].size(); ++k)
      if (number[A.rows[q][k].first] != 0)
        s += A.rows[q][k].second;
    for (size_t k = 1; k < A.rows[q].size(); ++k)
      if (number[A.rows[q][k].first] != 0)
        P.rows[q].emplace_back(number[A.rows[q][k].first], A.rows[q][k].second / s);
  }
  return P;
}

// One level of the hierarchy: its matrix and, above level 1, the transfers
// to the next coarser level (restriction applies restrict^T).
struct Level
{
  Rows A;
  Rows prolong;
  Rows restrict;
  std::vector<int> C;
};

// The solver's hierarchy as data; levels[k] for k = 1..L (levels[0] unused).
// Where the solver keeps no P (matrix-dependent without one), the weights
// are computed here from the level's matrix.
inline std::vector<Level> Dump(Multigrid<float>& mg)
{
  std::vector<Level> levels(static_cast<size_t>(mg.nrOfLevels) + 1);
  for (int k = 1; k <= mg.nrOfLevels; ++k) {
    Level& level = levels[k];
    level.A = Copy(mg.matrices[k]);
    if (k == 1)
      continue;
    Prolongation<float>& P = mg.prolongations[k];
    level.C = Points(mg.coarsePoints[k]);
    level.prolong = P.prolongationBuilt ? Copy(P.prolongationMatrix)
                                        : ImplicitProlongation(level.A, level.C);
    level.restrict = P.restrictionDiffers ? Copy(P.restrictionMatrix) : level.prolong;
  }
  return levels;
}

struct Settings
{
  int preSmoothing;
  int postSmoothing;
  int gamma;
  int coarseSweeps;  // projected cycles: sweeps of the coarsest solve
};

// The gamma-cycle for A_k x = b: pre-smoothing, the coarse correction of the
// restricted residual (gamma coarser cycles from zero), post-smoothing.
// Level 1 is solved exactly.
inline void Cycle(const std::vector<Level>& levels, const Settings& s, const Vec& b, Vec& x, int k)
{
  const Level& level = levels[k];
  if (k == 1) {
    x = DenseSolve(level.A, b);
    return;
  }
  for (int n = 0; n < s.preSmoothing; ++n)
    Sweep(level.A, b, x);
  const int nC = static_cast<int>(level.C.size());
  const Vec bc = Transposed(level.restrict, Residual(level.A, b, x), nC);
  Vec ec(static_cast<size_t>(nC), 0.0);
  for (int g = 0; g < s.gamma; ++g)
    Cycle(levels, s, bc, ec, k - 1);
  const Vec ef = Product(level.prolong, ec);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] += ef[i];
  for (int n = 0; n < s.postSmoothing; ++n)
    Sweep(level.A, b, x);
}

// Full multigrid for A_L e = r: r restricted down every level, level 1
// solved, then on each finer level the prolonged solution improved by two
// cycles.
inline Vec FullCycle(const std::vector<Level>& levels, const Settings& s, const Vec& r)
{
  const int L = static_cast<int>(levels.size()) - 1;
  std::vector<Vec> rhs(levels.size());
  rhs[L] = r;
  for (int k = L; k >= 2; --k)
    rhs[k - 1] = Transposed(levels[k].restrict, rhs[k], static_cast<int>(levels[k].C.size()));
  Vec u = DenseSolve(levels[1].A, rhs[1]);
  for (int k = 2; k <= L; ++k) {
    u = Product(levels[k].prolong, u);
    Cycle(levels, s, rhs[k], u, k);
    Cycle(levels, s, rhs[k], u, k);
  }
  return u;
}

// The projected cycle for A_k x = b with x >= psi: projected sweeps, the
// residual and the obstacle of the correction (psi - x) injected at the
// coarse points, gamma coarser projected cycles from zero, the prolonged
// correction added, projected sweeps. Level 1 takes s.coarseSweeps sweeps.
inline void ProjectedCycle(const std::vector<Level>& levels, const Settings& s, const Vec& b,
                           Vec& x, const Vec& psi, int k)
{
  const Level& level = levels[k];
  if (k == 1) {
    for (int n = 0; n < s.coarseSweeps; ++n)
      Sweep(level.A, b, x, &psi);
    return;
  }
  for (int n = 0; n < s.preSmoothing; ++n)
    Sweep(level.A, b, x, &psi);
  Vec distance(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    distance[i] = psi[i] - x[i];
  const Vec psic = Inject(level.C, distance);
  const Vec bc = Inject(level.C, Residual(level.A, b, x));
  Vec ec(level.C.size(), 0.0);
  for (int g = 0; g < s.gamma; ++g)
    ProjectedCycle(levels, s, bc, ec, psic, k - 1);
  const Vec ef = Product(level.prolong, ec);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] += ef[i];
  for (int n = 0; n < s.postSmoothing; ++n)
    Sweep(level.A, b, x, &psi);
}

// Full projected multigrid for the correction e with obstacle t: residual
// and obstacle injected down every level, level 1 solved by projected
// sweeps from zero, then four projected cycles on each finer level.
inline Vec FullProjectedCycle(const std::vector<Level>& levels, const Settings& s, const Vec& r,
                              const Vec& t)
{
  const int L = static_cast<int>(levels.size()) - 1;
  std::vector<Vec> rhs(levels.size()), obstacle(levels.size());
  rhs[L] = r;
  obstacle[L] = t;
  for (int k = L; k >= 2; --k) {
    rhs[k - 1] = Inject(levels[k].C, rhs[k]);
    obstacle[k - 1] = Inject(levels[k].C, obstacle[k]);
  }
  Vec u(static_cast<size_t>(levels[1].A.Count()), 0.0);
  ProjectedCycle(levels, s, rhs[1], u, obstacle[1], 1);
  for (int k = 2; k <= L; ++k) {
    u = Product(levels[k].prolong, u);
    for (int n = 0; n < 4; ++n)
      ProjectedCycle(levels, s, rhs[k], u, obstacle[k], k);
  }
  return u;
}

// Largest |a_i - b_i|.
inline double MaxDifference(const Vec& a, const MultiVector<float>& b)
{
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::fabs(a[i] - static_cast<double>(b.data[static_cast<int>(i) + 1])));
  return worst;
}

} // namespace literal

#endif
