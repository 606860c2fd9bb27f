#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "LiteralCycles.h"
#include "MultigridFixtures.h"
#include "multigrid/Prolongation.h"

// The Ruge-Stueben split where a coupling's ratio to the row's largest
// equals the strength threshold exactly: such a coupling is strong, and the
// split changes with that.

namespace {

std::vector<int> Split(SparseMatrix<float>& A, double threshold)
{
  Prolongation<float> level;
  level.labellingType = RUGE_STUEBEN;
  level.strongThreshold = threshold;
  List<int> C;
  level.Label(A, C);
  return Points(C);
}

// Point 1 couples with -4 to point 2 and with `tie` to point 3; point 2
// couples with -1 to point 3; point 3 has no coupling. With 1 -> 3 strong,
// point 3 has two dependents and is taken first, and both others become F
// points. Without it, points 2 and 3 have one dependent each, point 2 is
// taken first (the lower index), point 1 becomes its F point and point 3
// stays coarse.
SparseMatrix<float> ThreePoints(float tie)
{
  SparseMatrix<float> A(Ints({3}));
  A.Insert(1, 1, 8.0f);
  A.Insert(1, 2, -4.0f);
  A.Insert(1, 3, tie);
  A.Insert(2, 2, 2.0f);
  A.Insert(2, 3, -1.0f);
  A.Insert(3, 3, 1.0f);
  return A;
}

TEST(StrengthSplit, CouplingEqualToTheThresholdTimesTheLargestIsStrong)
{
  struct Case
  {
    const char* name;
    float tie;
    double threshold;
    std::vector<int> points;
  };
  const Case cases[] = {
    {"ratio 0.5 at threshold 0.5", -2.0f, 0.5, {3}},
    {"ratio 0.25 at threshold 0.25", -1.0f, 0.25, {3}},
    {"ratio 0.4975 below threshold 0.5", -1.99f, 0.5, {2, 3}},
    {"ratio 0.5 below threshold 0.5001", -2.0f, 0.5001, {2, 3}},
  };
  PoolHolder pool;
  for (const Case& c : cases) {
    SparseMatrix<float> A = ThreePoints(c.tie);
    EXPECT_EQ(Split(A, c.threshold), c.points) << c.name;
  }
}

// The split written out from its description: strength from each row's
// largest negative coupling (in single precision), weights 1 + the number
// of dependents, and the undecided point of largest weight taken first,
// among equal weights the one that reached its weight first.
std::vector<int> PlainSplit(const literal::Rows& A, double threshold, bool tieIsStrong)
{
  const int n = A.Count();
  std::vector<std::vector<int>> S(static_cast<size_t>(n) + 1), St(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    float largest = 0.0f;
    for (size_t k = 1; k < A.rows[i].size(); ++k)
      largest = std::max(largest, 0.0f - static_cast<float>(A.rows[i][k].second));
    if (largest == 0.0f)
      continue;
    for (size_t k = 1; k < A.rows[i].size(); ++k) {
      const double ratio = (0.0f - static_cast<float>(A.rows[i][k].second)) / largest;
      if (tieIsStrong ? ratio >= threshold : ratio > threshold) {
        S[i].push_back(A.rows[i][k].first);
        St[A.rows[i][k].first].push_back(i);
      }
    }
  }
  // Undecided points by weight, each weight's points in the order they took it.
  std::map<int, std::deque<int>> byWeight;
  std::vector<int> weight(static_cast<size_t>(n) + 1, 0);  // 0: decided
  auto insert = [&](int t, int w) {
    weight[t] = w;
    byWeight[w].push_back(t);
  };
  auto remove = [&](int t) {
    std::deque<int>& bucket = byWeight[weight[t]];
    bucket.erase(std::find(bucket.begin(), bucket.end(), t));
    if (bucket.empty())
      byWeight.erase(weight[t]);
    weight[t] = 0;
  };
  for (int t = 1; t <= n; ++t)
    insert(t, 1 + static_cast<int>(St[t].size()));
  std::vector<bool> coarse(static_cast<size_t>(n) + 1, false);
  while (!byWeight.empty()) {
    const int d = byWeight.rbegin()->second.front();
    coarse[d] = true;
    remove(d);
    for (int j : St[d]) {
      if (weight[j] == 0)
        continue;
      remove(j);
      for (int k : S[j])
        if (weight[k] != 0) {
          const int w = weight[k];
          remove(k);
          insert(k, w + 1);
        }
    }
  }
  std::vector<int> points;
  for (int i = 1; i <= n; ++i)
    if (coarse[i])
      points.push_back(i);
  return points;
}

// An anisotropic operator on 9 x 7 points: -1 to the neighbours along the
// first axis, `across` to those along the second, `corner` to the diagonal
// ones, the negated sum on the diagonal.
SparseMatrix<float> Anisotropic(float across, float corner)
{
  const int nx = 9, ny = 7;
  SparseMatrix<float> A(Ints({nx, ny}));
  for (int y = 1; y <= ny; ++y)
    for (int x = 1; x <= nx; ++x) {
      const int i = x + nx * (y - 1);
      A.Insert(i, i, 0.0f);
      float sum = 0.0f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int X = x + dx, Y = y + dy;
          if ((dx == 0 && dy == 0) || X < 1 || X > nx || Y < 1 || Y > ny)
            continue;
          const float a = dy == 0 ? -1.0f : (dx == 0 ? across : corner);
          if (a == 0.0f)
            continue;
          A.Insert(i, X + nx * (Y - 1), a);
          sum += a;
        }
      A.rows.data[i].values[1] = 0.5f - sum;
    }
  return A;
}

TEST(StrengthSplit, AnisotropicOperatorWithCouplingsAtTheThresholdSplitsAsWrittenOut)
{
  struct Case
  {
    const char* name;
    float across;
    float corner;
    double threshold;
  };
  const Case cases[] = {
    {"couplings across at 0.5 of the largest, threshold 0.5", -0.5f, 0.0f, 0.5},
    {"corners at 0.25 of the largest, threshold 0.25", -0.5f, -0.25f, 0.25},
  };
  PoolHolder pool;
  for (const Case& c : cases) {
    SparseMatrix<float> A = Anisotropic(c.across, c.corner);
    const literal::Rows rows = literal::Copy(A);
    const std::vector<int> expected = PlainSplit(rows, c.threshold, true);
    // The tie decides: taken as weak, it gives another split.
    EXPECT_NE(PlainSplit(rows, c.threshold, false), expected) << c.name;
    EXPECT_EQ(Split(A, c.threshold), expected) << c.name;
  }
}

} // namespace
