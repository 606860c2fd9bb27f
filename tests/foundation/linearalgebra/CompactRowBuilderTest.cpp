#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "GridSupport.h"
#include "foundation/linearalgebra/CompactRowBuilder.h"
#include "foundation/linearalgebra/SparseMatrix.h"

namespace {

std::uint32_t Bits(float f)
{
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// One call on a row: Add or Insert of (column, value).
struct Call
{
  int row, column;
  float value;
};

// Random calls on rows 1..rows in increasing row order, some rows left out;
// the diagonal comes often and late, columns repeat, so every way an entry
// can land is taken.
std::vector<Call> RandomCalls(int rows, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(0, 60), column(1, 12), diagonal(0, 4);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  std::vector<Call> calls;
  for (int r = 1; r <= rows; r += 1 + (diagonal(rng) == 0 ? 1 : 0)) {
    const int n = length(rng);
    for (int k = 0; k < n; ++k)
      calls.push_back({r, diagonal(rng) == 0 ? r : column(rng), value(rng)});
  }
  return calls;
}

void ExpectSameRows(const SparseMatrix<float>& got, const SparseMatrix<float>& want)
{
  ASSERT_EQ(got.rows.total, want.rows.total);
  EXPECT_EQ(got.maxColumn, want.maxColumn);
  for (int i = 1; i <= want.rows.total; ++i) {
    const Line<float>& g = got.rows.data[i];
    const Line<float>& w = want.rows.data[i];
    ASSERT_EQ(g.length, w.length) << "row " << i;
    for (int e = 1; e <= w.length; ++e) {
      EXPECT_EQ(g.columns[e], w.columns[e]) << "row " << i << " entry " << e;
      EXPECT_EQ(Bits(g.values[e]), Bits(w.values[e])) << "row " << i << " entry " << e;
    }
  }
}

// The builder's rows are those SparseMatrix::Add and ::Insert leave for the
// same calls: entries, order, sums (to the bit) and the largest column.
TEST(CompactRowBuilder, RowsAreThoseOfTheMatrixCallsForRandomSequences)
{
  for (unsigned seed = 1; seed <= 20; ++seed)
    for (const bool add : {true, false}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (add ? ", Add" : ", Insert"));
      const int rows = 12;
      const std::vector<Call> calls = RandomCalls(rows, seed);
      SparseMatrix<float> want(Ints({rows}));
      CompactRowBuilder<float> built(rows, 4);
      int open = 0;
      for (const Call& c : calls) {
        if (c.row != open)
          built.OpenRow(open = c.row);
        if (add) {
          want.Add(c.row, c.column, c.value);
          built.Add(c.column, c.value);
        } else {
          want.Insert(c.row, c.column, c.value);
          built.Insert(c.column, c.value);
        }
      }
      SparseMatrix<float> got;
      built.MoveInto(got, Ints({rows}));
      ExpectSameRows(got, want);
      EXPECT_EQ(got.Reserve(), 0);
    }
}

// AddScaled, and AddScaledAtSlots with slots taken after the last move, add
// term after term as Add does.
TEST(CompactRowBuilder, ScaledRowsAddAsSingleTerms)
{
  const int columns[] = {5, 2, 9, 3};
  const float values[] = {0.3f, -1.7f, 2.9f, 0.1f};
  SparseMatrix<float> want(Ints({3}));
  CompactRowBuilder<float> built(3, 9);
  built.OpenRow(3);
  const float scales[] = {1.1f, -0.7f, 2.3f};
  for (const float s : scales) {
    for (int k = 0; k < 4; ++k)
      want.Add(3, columns[k], s * values[k]);
    if (s == scales[0]) {
      built.AddScaled(columns, values, 4, s);
      EXPECT_EQ(built.EntriesMoved(), 1) << "the diagonal (3) took position 1";
    } else {
      int slots[4];
      for (int k = 0; k < 4; ++k)
        slots[k] = built.SlotOf(columns[k]);
      built.AddScaledAtSlots(slots, values, 4, s);
    }
  }
  SparseMatrix<float> got;
  built.MoveInto(got, Ints({3}));
  ExpectSameRows(got, want);
}

} // namespace
