// The row shapes an assembly notes on its matrix: the solver's view of the
// rows taken from them is the one read from the columns, and any change of
// the rows drops them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "diffusion/FV_3d27.h"
#include "multigrid/DirectSolver.h"
#include "multigrid/RowPatterns.h"
#include "tests/diffusion/EigenDataFixtures.h"

namespace
{
// The time step's operator of random eigen data, as the filter assembles it.
void AssembleTimeStep(SparseMatrix<float>& A, int nx, int ny, int nz, bool sixteenLanes,
                      unsigned seed = 5)
{
  // One element per cell between neighbouring grid points, e.g. 9x5x4 gives 8*4*3 = 96; a side of
  // 1 would give 0, so the count is raised to 1 to keep RandomEigenData's input positive.
  const std::int64_t elements = static_cast<std::int64_t>(nx - 1) * (ny - 1) * (nz - 1);
  const EigenData eigen = RandomEigenData(elements > 0 ? elements : 1, seed);
  FV_3d27 fv(&A, 0);
  fv.sixteenLanes = sixteenLanes;
  // These settings are fixed before AssembleFromEigenData, the call that fills A's rows and, as
  // the tests check, leaves the row-shape note on A.
  fv.SetFixedCoefficients(0);
  fv.SetDependenceType(WEIKERT);
  fv.SetLambda(0.4f);
  fv.AssembleFromEigenData(eigen.values.data(), eigen.vectors.data(), 0.0625f);
}

// Right-hand side on A's grid, filled over the 1-based range 1..total with values in [0, 255); the
// fixed seed gives both solves the same b.
MultiVector<float> RandomVector(const SparseMatrix<float>& A, unsigned seed)
{
  MultiVector<float> v;
  v.Reset(A.rows.dims);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 255.0f);
  for (int i = 1; i <= v.total; ++i)
    v.data[i] = u(rng);
  return v;
}

// What one solve yields: the solver's return code, all it printed on standard output, and the
// solution.
struct Solved
{
  int result;
  std::string output;
  MultiVector<float> x;
};

Solved Solve(SparseMatrix<float>& A, MultiVector<float>& b)
{
  DirectSolver<float> solver;
  // Both matrices get the same tolerance and step limit, so any difference in steps or bits comes
  // from the rows alone.
  solver.tolerance = 1e-5;
  solver.maxSteps = 50;
  // x starts from b, so both solves begin from the same guess.
  Solved s{0, "", b};
  // Capturing the printed lines lets the test compare the solver's progress step by step between
  // the two matrices.
  testing::internal::CaptureStdout();
  s.result = solver.SolveBiCGstab(A, b, s.x);
  s.output = testing::internal::GetCapturedStdout();
  return s;
}
} // namespace

TEST(NotedRowShapes, RowsSeenThroughTheNotedShapesAreThoseReadFromTheColumnsAndSolveToTheSameBits)
{
  struct Case
  {
    int nx, ny, nz;
    bool sixteenLanes;
  } cases[] = {{2, 2, 2, true}, {9, 5, 4, true}, {3, 8, 2, false}, {13, 11, 12, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz));
    SparseMatrix<float> noted(GridDims(c.nx, c.ny, c.nz));
    AssembleTimeStep(noted, c.nx, c.ny, c.nz, c.sixteenLanes);
    ASSERT_NE(noted.NotedRowShapes(), nullptr);
    SparseMatrix<float> read(noted);  // a copy reads its columns
    // A copy does not take over the note, so this matrix makes RowPatterns derive everything from
    // the stored columns.
    ASSERT_EQ(read.NotedRowShapes(), nullptr);

    const RowPatterns<float> fromShapes(noted);
    const RowPatterns<float> fromColumns(read);
    EXPECT_TRUE(fromShapes.Patterned());
    EXPECT_EQ(fromShapes.Patterned(), fromColumns.Patterned());
    EXPECT_EQ(fromShapes.ahead, fromColumns.ahead);
    EXPECT_EQ(fromShapes.longest, fromColumns.longest);
    for (int i = 1; i <= noted.rows.total; ++i)
    {
      const RowPatterns<float>::Row a = fromShapes.Get(i);
      const RowPatterns<float>::Row b = fromColumns.Get(i);
      ASSERT_EQ(a.length, b.length) << "row " << i;
      ASSERT_EQ(a.shift, b.shift) << "row " << i;
      // memcmp demands equal bits, not just close values, for the column indices and coefficients
      // of each row.
      ASSERT_EQ(std::memcmp(a.index, b.index, sizeof(int) * a.length), 0) << "row " << i;
      ASSERT_EQ(std::memcmp(a.values, b.values, sizeof(float) * a.length), 0) << "row " << i;
      ASSERT_EQ(fromShapes.EightAlike(i), fromColumns.EightAlike(i)) << "row " << i;
    }

    MultiVector<float> b = RandomVector(noted, 9);
    const Solved s1 = Solve(noted, b);
    const Solved s2 = Solve(read, b);
    EXPECT_EQ(s1.result, s2.result);
    EXPECT_EQ(s1.output, s2.output);
    // The comparison starts at data + 1 and covers total floats, matching the 1-based layout that
    // RandomVector fills.
    EXPECT_EQ(std::memcmp(s1.x.data.data + 1, s2.x.data.data + 1, sizeof(float) * s1.x.total), 0);
  }
}

TEST(NotedRowShapes, EveryChangeOfTheRowsDropsTheShapesAndASwapCarriesThem)
{
  // Each entry changes A's rows in one distinct way; for every one, the note present after
  // assembly must be gone afterwards.
  struct Change
  {
    const char* name;
    void (*apply)(SparseMatrix<float>&);
  } changes[] = {
      {"insert", [](SparseMatrix<float>& A) { A.Insert(5, 60, 1.0f); }},
      {"add", [](SparseMatrix<float>& A) { A.Add(5, 6, 1.0f); }},
      {"emptied", [](SparseMatrix<float>& A) { A.MakeRowsEmpty(); }},
      {"reset", [](SparseMatrix<float>& A) { A.Reset(GridDims(4, 4, 4)); }},
      {"copied over", [](SparseMatrix<float>& A) { A = SparseMatrix<float>(GridDims(4, 4, 4)); }},
      {"time dependent", [](SparseMatrix<float>& A) { FV_3d27(&A, 0).SetTimeDependent(0.5f); }},
      {"Dirichlet rows",
       [](SparseMatrix<float>& A) {
         MultiVector<float> rhs;
         rhs.Reset(A.rows.dims);
         // SetDirichlet takes a right-hand side, so one on A's grid is made just for the call.
         FV_3d27(&A, 0).SetDirichlet(0.0f, rhs);
       }},
  };
  for (const Change& c : changes)
  {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A(GridDims(4, 4, 4));
    AssembleTimeStep(A, 4, 4, 4, true);
    ASSERT_NE(A.NotedRowShapes(), nullptr);
    c.apply(A);
    EXPECT_EQ(A.NotedRowShapes(), nullptr);
  }

  SparseMatrix<float> A(GridDims(4, 4, 4));
  AssembleTimeStep(A, 4, 4, 4, true);
  // The pointer is kept so the swap can be checked to move this very object rather than an equal
  // one.
  const RowShapes* shapes = A.NotedRowShapes();
  SparseMatrix<float> taken;
  taken.Swap(A);
  EXPECT_EQ(taken.NotedRowShapes(), shapes);
  // The swap leaves the source with no note, so the shapes are owned by one matrix at a time.
  EXPECT_EQ(A.NotedRowShapes(), nullptr);
}

TEST(NotedRowShapes, RowsOutsideTheSlabLeaveTheMatrixWithoutShapes)
{
  // A row grown past its reserve lives in storage of its own; the sweep
  // lays it out there, and the solver must read the rows through their lines.
  SparseMatrix<float> A(GridDims(5, 4, 3));
  // Thirty entries on row 7 before any assembly; the later assembly does not bring the note back.
  for (int k = 0; k < 30; ++k)
    A.Insert(7, 1 + k, 1.0f);
  AssembleTimeStep(A, 5, 4, 3, true);
  EXPECT_EQ(A.NotedRowShapes(), nullptr);
  EXPECT_FALSE(RowPatterns<float>(A).Patterned());
}

TEST(NotedRowShapes, AnOperatorAssembledAgainOverItsRowsIsAFreshOne)
{
  // Between the two assemblies: nothing (the note says every column is in
  // place), or a row changed through the matrix (no note: every column is
  // written again).
  for (const bool changed : {false, true})
  {
    SCOPED_TRACE(changed ? "changed row" : "untouched");
    SparseMatrix<float> again(GridDims(7, 6, 5));
    // Seed 1 first, then seed 2 over the same rows; fresh uses seed 2 only, so again must come out
    // bit for bit like fresh.
    AssembleTimeStep(again, 7, 6, 5, true, 1);
    if (changed)
    {
      Line<float>& line = again.rows.data[40];
      const int column = line.columns[2];
      again.Add(40, column, 1.0f);     // drops the note
      // The column is overwritten directly in storage, bypassing the matrix; only a sweep that
      // writes every column again puts it back.
      line.columns[2] = column + 100;  // a column the sweep must put back
    }
    AssembleTimeStep(again, 7, 6, 5, true, 2);
    SparseMatrix<float> fresh(GridDims(7, 6, 5));
    AssembleTimeStep(fresh, 7, 6, 5, true, 2);
    // After the second assembly the note is present again, whichever path came before.
    ASSERT_NE(again.NotedRowShapes(), nullptr);
    for (int r = 1; r <= fresh.rows.total; ++r)
    {
      const Line<float>& a = again.rows.data[r];
      const Line<float>& f = fresh.rows.data[r];
      ASSERT_EQ(a.length, f.length) << "row " << r;
      // Raw storage is compared from columns.first and values.first over length entries, so any
      // stale column or value would show.
      ASSERT_EQ(std::memcmp(a.columns.first, f.columns.first, sizeof(int) * f.length), 0) << "row " << r;
      ASSERT_EQ(std::memcmp(a.values.first, f.values.first, sizeof(float) * f.length), 0) << "row " << r;
    }
  }
}
