#include <gtest/gtest.h>

#include "SystemFixtures.h"
#include "multigrid/RowKernels.h"
#include "multigrid/RowPatterns.h"

namespace {

// Every row read through the patterns has the entries of its Line.
void ExpectRowsAsStored(const SparseMatrix<float>& A, const RowPatterns<float>& rows)
{
  for (int i = 1; i <= A.rows.total; ++i) {
    const Line<float>& line = A.rows.data[i];
    const RowPatterns<float>::Row row = rows.Get(i);
    ASSERT_EQ(row.length, line.length) << i;
    for (int k = 1; k <= line.length; ++k) {
      EXPECT_EQ(row.values[k - 1], line.values[k]) << i;
      EXPECT_EQ(row.shift + row.index[k - 1], line.columns[k]) << i;
    }
  }
}

TEST(RowPatterns, GridOperatorRowsShareOffsetPatterns)
{
  SparseMatrix<float> A = RandomTwentySevenPoint(7, 4, 3, 1);
  const RowPatterns<float> rows(A);
  EXPECT_TRUE(rows.Patterned());
  EXPECT_EQ(rows.ahead, 7 * 4 + 7 + 1);
  ExpectRowsAsStored(A, rows);
  const int interior = 2 + 7 * (1 + 4 * 1);  // (2, 2, 2)
  EXPECT_TRUE(rows.FourAlike(interior));     // x = 2..5 share the interior pattern
  EXPECT_FALSE(rows.FourAlike(interior + 2));  // x = 7 lies on the boundary
  EXPECT_FALSE(rows.FourAlike(A.rows.total - 2));
}

TEST(RowPatterns, GrownRowsAreReadThroughTheirLines)
{
  SparseMatrix<float> A = Tridiagonal(6, -1.0f, 2.0f, -1.0f);
  A.Add(3, 6, 0.5f);  // row 3 leaves its reserve of 3
  const RowPatterns<float> rows(A);
  EXPECT_FALSE(rows.Patterned());
  EXPECT_EQ(rows.ahead, 3);
  ExpectRowsAsStored(A, rows);
  EXPECT_FALSE(rows.FourAlike(1));
}

TEST(RowPatterns, EightRowsOfOnePatternAreFoundOnlyWithinAGridLine)
{
  SparseMatrix<float> A = RandomTwentySevenPoint(12, 4, 3, 2);
  const RowPatterns<float> rows(A);
  ASSERT_TRUE(rows.Patterned());
  const int interior = 2 + 12 * (1 + 4 * 1);  // (2, 2, 2)
  EXPECT_TRUE(rows.EightAlike(interior));     // x = 2..9
  EXPECT_TRUE(rows.EightAlike(interior + 2));   // x = 4..11
  EXPECT_FALSE(rows.EightAlike(interior + 3));  // x = 12 lies on the boundary
  EXPECT_FALSE(rows.EightAlike(A.rows.total - 6));
}

// A pass over rows taken eight, four and one at a time gives every row the
// bits of its plain product, and of its magnitude, for each vector; eight
// rows run in one AVX register (where the processor has AVX2) or in two SSE
// ones. Rows of 27, 18, 12 and 8 entries (inner, face, edge, corner
// patterns along a grid line) cover full and partial loads of eight values.
TEST(RowPatterns, MatrixPassGivesEveryRowThePlainProductBits)
{
  for (const bool eightLanes : {true, false})
    for (const int nx : {5, 9, 12, 13, 21}) {
      SCOPED_TRACE("nx " + std::to_string(nx) + (eightLanes ? ", eight lanes" : ", two SSE groups"));
      SparseMatrix<float> A = RandomTwentySevenPoint(nx, 5, 4, 3 + nx);
      const int n = A.rows.total;
      const MultiVector<float> x = RandomVector(n, 7, -300.0f, 300.0f);
      const MultiVector<float> y = RandomVector(n, 8, 0.0f, 1e-30f);
      RowPatterns<float> rows(A);
      rows.eightLanes = eightLanes && rows.eightLanes;
      const float* const vectors[2] = {x.data.data, y.data.data};
      int seen = 0;
      MatrixPass<float, 2, true>(
          rows, vectors, [](int) {},
          [&](int i, const float* products, float magnitude) {
            ++seen;
            EXPECT_EQ(i, seen);
            float plainMagnitude = 0.0f;
            const float py = rowkernels::RowTimesWithMagnitude(A.rows.data[i], y.data.data, plainMagnitude);
            EXPECT_EQ(Bits(products[0]), Bits(rowkernels::RowTimes(A.rows.data[i], x.data.data))) << i;
            EXPECT_EQ(Bits(products[1]), Bits(py)) << i;
            EXPECT_EQ(Bits(magnitude), Bits(plainMagnitude)) << i;
          });
      EXPECT_EQ(seen, n);
      const float* const one[1] = {x.data.data};
      seen = 0;
      MatrixPass<float, 1, false>(rows, one, [](int) {}, [&](int i, const float* products, float) {
        ++seen;
        EXPECT_EQ(Bits(products[0]), Bits(rowkernels::RowTimes(A.rows.data[i], x.data.data))) << i;
      });
      EXPECT_EQ(seen, n);
      seen = 0;
      MatrixPass<float, 1, true>(rows, one, [](int) {}, [&](int i, const float* products, float magnitude) {
        ++seen;
        float plainMagnitude = 0.0f;
        const float px = rowkernels::RowTimesWithMagnitude(A.rows.data[i], x.data.data, plainMagnitude);
        EXPECT_EQ(Bits(products[0]), Bits(px)) << i;
        EXPECT_EQ(Bits(magnitude), Bits(plainMagnitude)) << i;
      });
      EXPECT_EQ(seen, n);
    }
}

}  // namespace
