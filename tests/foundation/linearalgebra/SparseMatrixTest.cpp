/*
 * Checks SparseMatrix<float> through its rows, each a Line with 1-based columns and values. It
 * covers the fixed reserve per row, packed in one slab, the placement rules of Insert and Add (the
 * diagonal first), growth past the reserve, the row cursor read by GetElement and Move, deep
 * copies, slab reuse between matrices of one size on a thread, and the products with MultiVector.
 * Comparisons use the stored order, so where an entry lands is part of each expectation.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "GridSupport.h"
#include "foundation/linearalgebra/SparseMatrix.h"

namespace {

typedef std::vector<std::pair<int, float>> Entries;  // (column, value)

// Copies positions 1..length in stored order, so an expectation fails on a wrong order as well as
// on a wrong entry.
Entries RowOf(const SparseMatrix<float>& m, int row)
{
  Entries e;
  const Line<float>& line = m.rows.data[row];
  for (int k = 1; k <= line.length; ++k)
    e.push_back({line.columns[k], line.values[k]});
  return e;
}

TEST(SparseMatrix, EveryRowReservesTheNeighbourhoodOfItsPoint)
{
  struct Case
  {
    Array<int> dims;
    int rows, reserve;
  };
  // The reserve is 3 to the number of dimensions (27, 9 and 3), the same for every row, so a
  // corner row such as row 1 of the 3x3x3 grid still reserves 27.
  const Case cases[] = {{Ints({3, 3, 3}), 27, 27}, {Ints({5, 5}), 25, 9}, {Ints({4}), 4, 3}};
  for (const Case& c : cases) {
    SparseMatrix<float> m(c.dims);
    ASSERT_EQ(m.rows.total, c.rows);
    EXPECT_EQ(m.maxColumn, 0);
    for (int i = 1; i <= c.rows; ++i) {
      EXPECT_EQ(m.rows.data[i].length, 0);
      EXPECT_EQ(m.rows.data[i].Capacity(), c.reserve);
    }
  }
}

TEST(SparseMatrix, RowsLieInOneSlabRowAfterRow)
{
  SparseMatrix<float> m(Ints({3, 3, 3}));
  for (int i = 1; i < 27; ++i) {
    // The stride of 27 equals the 3D reserve: row i+1 begins right after the slots that row i
    // reserves.
    EXPECT_EQ(m.rows.data[i + 1].values.first, m.rows.data[i].values.first + 27);
    EXPECT_EQ(m.rows.data[i + 1].columns.first, m.rows.data[i].columns.first + 27);
  }
}

TEST(SparseMatrix, InsertPutsTheDiagonalFirstAndMovesTheEntryThereOutOfItsWay)
{
  struct Step
  {
    int col;
    float value;
  };
  struct Case
  {
    std::vector<Step> inserts;
    Entries row5;
  };
  // Inserting column 5 into row 5 puts it at position 1 and sends the entry there elsewhere. In
  // the second case the displaced (3, 1) is summed into the later (3, 2), giving (3, 3). In the
  // third case the earlier diagonal (5, 1) is moved to the end, not summed.
  const Case cases[] = {
      {{{3, 1}, {5, 9}}, {{5, 9}, {3, 1}}},
      {{{3, 1}, {3, 2}, {5, 9}}, {{5, 9}, {3, 3}}},  // merged into the later entry of column 3
      {{{5, 1}, {5, 2}}, {{5, 2}, {5, 1}}},
      {{{5, 4}}, {{5, 4}}},
  };
  for (const Case& c : cases) {
    SparseMatrix<float> m(Ints({3, 3}));
    for (const Step& s : c.inserts)
      m.Insert(5, s.col, s.value);
    EXPECT_EQ(RowOf(m, 5), c.row5);
  }
}

TEST(SparseMatrix, AddAccumulatesPerColumnAndKeepsTheDiagonalFirst)
{
  // Row 4 traces the rule: (5, 3) is stored first, then diagonal 4 arrives and takes position 1
  // with 7 + 1 = 8. In row 6, diagonal 6 displaces (4, 1) to the end, behind (7, 2).
  SparseMatrix<float> m(Ints({3, 3}));
  m.Add(5, 3, 1.5f);
  m.Add(5, 3, 1.5f);
  EXPECT_EQ(RowOf(m, 5), (Entries{{3, 3.0f}}));
  m.Add(4, 5, 1.0f);
  m.Add(4, 5, 2.0f);
  m.Add(4, 4, 7.0f);
  m.Add(4, 4, 1.0f);
  EXPECT_EQ(RowOf(m, 4), (Entries{{4, 8.0f}, {5, 3.0f}}));
  m.Add(6, 4, 1.0f);
  m.Add(6, 7, 2.0f);
  m.Add(6, 6, 3.0f);
  EXPECT_EQ(RowOf(m, 6), (Entries{{6, 3.0f}, {7, 2.0f}, {4, 1.0f}}));
}

TEST(SparseMatrix, LargestColumnIsTrackedAndResetEmptiesEveryRow)
{
  SparseMatrix<float> m(Ints({3, 3}));
  m.Insert(1, 3, 1.0f);
  m.Insert(2, 9, 1.0f);
  m.Add(3, 4, 1.0f);
  // maxColumn follows both Insert and Add: the largest column here is 9, from row 2.
  EXPECT_EQ(m.maxColumn, 9);
  m.Reset(Ints({2, 2}));
  EXPECT_EQ(m.maxColumn, 0);
  EXPECT_EQ(m.rows.total, 4);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(m.rows.data[i].length, 0);
  m.Insert(1, 2, 1.0f);
  m.MakeRowsEmpty();
  EXPECT_EQ(m.maxColumn, 0);
  EXPECT_EQ(m.rows.data[1].length, 0);
  // Emptying keeps each row's slots: 9, the 2D reserve.
  EXPECT_EQ(m.rows.data[1].Capacity(), 9);
}

TEST(SparseMatrix, RowsGrowPastTheirReserveMendedNoWritePastTheRow)
{
  // Row 2 takes 11 entries against a reserve of 3. Column 2 is kept out of the first ten so that
  // the later Add brings in the diagonal and moves it to position 1.
  SparseMatrix<float> m(Ints({4}));  // reserve 3
  for (int c = 1; c <= 10; ++c)
    m.Insert(2, c == 2 ? 11 : c, static_cast<float>(c));
  m.Add(2, 2, 100.0f);
  m.Add(3, 1, 5.0f);  // the neighbouring row keeps its own entries
  const Line<float>& row = m.rows.data[2];
  ASSERT_EQ(row.length, 11);
  EXPECT_GE(row.Capacity(), 11);
  EXPECT_EQ(row.columns[1], 2);
  EXPECT_FLOAT_EQ(row.values[1], 100.0f);
  EXPECT_EQ(RowOf(m, 3), (Entries{{1, 5.0f}}));
  // A copy of the grown matrix keeps every entry, in one slab.
  SparseMatrix<float> copy(m);
  EXPECT_EQ(RowOf(copy, 2), RowOf(m, 2));
  // The copy packs its rows by their lengths: row 3 starts 11 slots after row 2, not 3.
  EXPECT_EQ(copy.rows.data[3].values.first, copy.rows.data[2].values.first + 11);
}

TEST(SparseMatrix, GetElementOnARowNeverWalkedReadsNothingMended)
{
  SparseMatrix<float> m(Ints({3}));
  m.Insert(1, 1, 2.0f);
  int col = -1;
  float v = -1.0f;
  // Row 1 holds an entry, but its cursor was never set, so GetElement returns 0 and writes neither
  // output.
  EXPECT_EQ(m.GetElement(1, col, v), 0);
  EXPECT_EQ(col, -1);
  EXPECT_FLOAT_EQ(v, -1.0f);
}

TEST(SparseMatrix, ACursorWalkReadsTheEntriesInStoredOrder)
{
  SparseMatrix<float> m(Ints({3}));
  // Diagonal 2 goes first, so the walk of row 2 reads column 2 and then column 1.
  m.Insert(2, 1, 1.0f);
  m.Insert(2, 2, 2.0f);
  int col = 0;
  float v = 0.0f;
  m.rows.data[1].position = 1;
  EXPECT_EQ(m.GetElement(1, col, v), 0);  // empty row
  m.rows.data[2].position = 1;
  ASSERT_EQ(m.GetElement(2, col, v), 1);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(m.Move(2), 1);
  ASSERT_EQ(m.GetElement(2, col, v), 1);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(m.Move(2), 0);
  EXPECT_EQ(m.GetElement(2, col, v), 0);
}

TEST(SparseMatrix, AssignmentCopiesDeeplyIntoItsOwnSlab)
{
  SparseMatrix<float> a(Ints({2, 2}));
  a.Insert(1, 1, 4.0f);
  a.Insert(1, 3, -1.0f);
  a.rows.data[1].position = 2;
  SparseMatrix<float> b;
  b = a;
  EXPECT_EQ(b.rows.dims[1], 2);
  EXPECT_EQ(b.rows.nDims, 2);
  EXPECT_EQ(b.maxColumn, 3);
  EXPECT_EQ(RowOf(b, 1), RowOf(a, 1));
  // The assignment copies the cursor position and the reserve as well as the entries.
  EXPECT_EQ(b.rows.data[1].position, 2);
  EXPECT_EQ(b.rows.data[1].Capacity(), 9);
  b.rows.data[1].values[1] = 9.0f;
  EXPECT_FLOAT_EQ(a.rows.data[1].values[1], 4.0f);
  // Self-assignment has to keep the row data.
  b = b;
  EXPECT_FLOAT_EQ(b.rows.data[1].values[1], 9.0f);
  // Arrays of matrices copy them through this assignment as they grow.
  Array<SparseMatrix<float>> levels;
  // Setting index 3 grows the array, and the matrices already in it are copied by assignment.
  levels.SetElement(1, a);
  levels.SetElement(3, b);
  EXPECT_EQ(RowOf(levels[1], 1), RowOf(a, 1));
  EXPECT_FLOAT_EQ(levels[3].rows.data[1].values[1], 9.0f);
}

// Large matrices of one size, one after the other on a thread, share one
// slab: the rows of the later one lie where those of the earlier one lay,
// each starting empty. Sizes far apart get storage of their own; a swap
// moves the slab along with the rows.
TEST(SparseMatrix, LargeMatricesOneAfterAnotherReuseTheReleasedSlab)
{
  // 48 * 48 * 24 = 55296 rows with a reserve of 27 each gives 1492992 slots.
  const Array<int> large = Ints({48, 48, 24});  // 55296 rows, 1.5 million entries
  const float* first = nullptr;
  {
    SparseMatrix<float> a(large);
    first = a.SlabValues();
    a.Insert(5, 5, 7.0f);
  }
  {
    SparseMatrix<float> b(large);
    EXPECT_EQ(b.SlabValues(), first);
    EXPECT_EQ(b.rows.data[5].length, 0);
    EXPECT_EQ(b.maxColumn, 0);
    // The reused slab starts empty, with rows packed by the reserve again: row 2 at first + 27.
    EXPECT_EQ(b.rows.data[2].values.first, first + 27);
    SparseMatrix<float> c(large);
    // The slab is still held by b, so c is given storage of its own.
    EXPECT_NE(c.SlabValues(), first);
    SparseMatrix<float> taken;
    taken.Swap(b);
    EXPECT_EQ(taken.SlabValues(), first);
    EXPECT_EQ(b.SlabValues(), nullptr);
    EXPECT_EQ(b.rows.total, 0);
  }
  {
    // A spare of more than twice the need is not handed out.
    SparseMatrix<float> d(Ints({48, 48, 8}));
    // 48 * 48 * 8 = 18432 rows need 497664 slots, and the spare 1492992 is more than twice that.
    EXPECT_NE(d.SlabValues(), first);
  }
}

SparseMatrix<float> TwoByTwo()
{
  SparseMatrix<float> a(Ints({2}));
  a.Insert(1, 1, 2.0f);
  a.Insert(1, 2, 1.0f);
  a.Insert(2, 2, 3.0f);
  // Row 1 holds (1, 2) and (2, 1), row 2 holds (2, 3).
  return a;
}

TEST(SparseMatrixProducts, MatrixTimesVectorAndVectorTimesMatrix)
{
  SparseMatrix<float> a = TwoByTwo();
  MultiVector<float> ones;
  ones.Reset(2);
  ones.data[1] = ones.data[2] = 1.0f;
  const MultiVector<float> ax = a * ones;
  ASSERT_EQ(ax.total, 2);
  // a * ones gives the row sums: 2 + 1 = 3 and 3.
  EXPECT_FLOAT_EQ(ax.data[1], 3.0f);
  EXPECT_FLOAT_EQ(ax.data[2], 3.0f);
  const MultiVector<float> xa = ones * a;
  ASSERT_EQ(xa.total, 2);
  // ones * a gives the column sums: column 1 gets 2, column 2 gets 1 + 3 = 4.
  EXPECT_FLOAT_EQ(xa.data[1], 2.0f);
  EXPECT_FLOAT_EQ(xa.data[2], 4.0f);
  // Both products leave each row's cursor one past its last entry: 3 for the two entries of row 1,
  // 2 for row 2.
  EXPECT_EQ(a.rows.data[1].position, 3);
  EXPECT_EQ(a.rows.data[2].position, 2);
}

TEST(SparseMatrixProducts, ProductShapesFollowTheRowGridAndTheLargestColumn)
{
  SparseMatrix<float> p(Ints({2, 3}));
  p.Insert(4, 7, 0.5f);
  p.Insert(6, 2, 1.0f);
  MultiVector<float> x;
  x.Reset(Ints({2, 3}));
  for (int i = 1; i <= 6; ++i)
    x.data[i] = static_cast<float>(i);
  const MultiVector<float> xp = x * p;
  ASSERT_EQ(xp.nDims, 1);
  // x * p is one-dimensional, with length maxColumn (7), not the row count.
  ASSERT_EQ(xp.total, 7);
  // xp[7] = x[4] * 0.5 = 2 and xp[2] = x[6] * 1 = 6.
  EXPECT_FLOAT_EQ(xp.data[7], 2.0f);
  EXPECT_FLOAT_EQ(xp.data[2], 6.0f);
  EXPECT_FLOAT_EQ(xp.data[1], 0.0f);
  MultiVector<float> c;
  c.Reset(7);
  c.SetZero();
  c.data[7] = 2.0f;
  const MultiVector<float> pc = p * c;
  // p * c takes the row grid {2, 3}; pc[4] = 0.5 * c[7] = 1.
  EXPECT_EQ(pc.nDims, 2);
  EXPECT_EQ(pc.total, 6);
  EXPECT_FLOAT_EQ(pc.data[4], 1.0f);
  EXPECT_FLOAT_EQ(pc.data[1], 0.0f);  // an empty row gives 0
}

TEST(SparseMatrixProducts, RowSumsAreAddedInEntryOrderInSinglePrecision)
{
  SparseMatrix<float> a(Ints({3}));
  a.Insert(1, 2, 1e8f);
  a.Insert(1, 3, 1.0f);
  // The diagonal inserted last displaces (2, 1e8) to the end.
  a.Insert(1, 1, -1e8f);  // row 1: (1, -1e8), (3, 1), (2, 1e8)
  MultiVector<float> x;
  x.Reset(3);
  // Near 1e8, floats lie 8 apart, so adding 1 is lost, and the final + 1e8 leaves exactly 0.
  x.data[1] = x.data[2] = x.data[3] = 1.0f;
  // (-1e8 + 1) rounds back to -1e8 in single precision.
  EXPECT_EQ((a * x).data[1], 0.0f);
}

}  // namespace
