#include <gtest/gtest.h>

#include "SystemFixtures.h"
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

}  // namespace
