// The hierarchy that BuildMatrixHierarchy builds, level by level, against one
// built by the literal set-up: prolongation rows filled by Insert into
// matrices that reserve 3^D entries per row, and coarse operators scattered
// over the fine rows into the coarse rows through SparseMatrix::Add. Every
// coarse operator, P and R must match entry for entry, in order, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "MultigridFixtures.h"
#include "diffusion/FV_3d27.h"
#include "multigrid/Multigrid.h"
#include "tests/diffusion/CubeFixtures.h"

namespace {

namespace literal {

// Checks, to the bit, that the library's multigrid set-up and its solves match a literal
// reconstruction built here. The literal functions form each transfer and coarse operator by plain
// loops of Insert and Add. LiteralHierarchy drives them level by level, with the library's own
// labelling, to give the expected matrices, C points, P and R. ExpectSameHierarchy builds the
// library's hierarchy from the same fine matrix and compares each level with SameRows, for the
// matrix builders and settings listed in kCases. The last two tests check that built rows hold no
// spare slots, and that solving on those rows or on copies in reserved rows gives the same
// printout and iterate.
Array<int> LineGrid(int n)
{
  Array<int> g(1);
  g[1] = n;
  return g;
}

// P of the matrix-dependent interpolation: C rows (coarse number, 1), F rows
// the magnitudes of the couplings to coarse neighbours over their sum.
void MatrixDependentProlongation(SparseMatrix<float>& A, List<int>& C, SparseMatrix<float>& P)
{
  // A nonzero table entry marks row i as a C point and gives its coarse column; F rows have zero
  // there.
  const int n = A.rows.total;
  const Array<int> table = CoarseNumberTable(C, n);
  P.Reset(A.rows.dims);
  for (int i = 1; i <= n; ++i) {
    if (table[i] != 0) {
      P.Insert(i, table[i], 1.0f);
      continue;
    }
    Line<float>& row = A.rows.data[i];
    float sum = 0.0f;
    // The first stored entry is passed over; only entries from the second on count as couplings,
    // and columns outside 1..n are ignored because the table has no entry for them.
    for (int k = 2; k <= row.length; ++k) {
      const int j = row.columns[k];
      if (j >= 1 && j <= n && table[j] != 0) {
        const float magnitude = std::fabs(row.values[k]);
        P.Insert(i, table[j], magnitude);
        sum += magnitude;
      }
    }
    // Example: couplings of -1 and -3 to two C points give magnitudes 1 and 3, sum 4, factor 0.25,
    // so the weights are 0.25 and 0.75 and the row sums to 1.
    const float factor = 1.0f / sum;
    Line<float>& p = P.rows.data[i];
    for (int k = 1; k <= p.length; ++k)
      p.values[k] *= factor;
  }
}

// R gets a single 1 at (h, coarse number of h) for each C point; rows of F points stay empty.
void Injection(SparseMatrix<float>& A, List<int>& C, SparseMatrix<float>& R)
{
  const int n = A.rows.total;
  const Array<int> table = CoarseNumberTable(C, n);
  R.Reset(A.rows.dims);
  for (int h = 1; h <= n; ++h)
    if (table[h] != 0)
      R.Add(h, table[h], 1.0f);
}

// left^T A P over the coarse grid, scattered row by row of A.
void Product(SparseMatrix<float>& A, SparseMatrix<float>& left, SparseMatrix<float>& P,
             const Array<int>& grid, SparseMatrix<float>& coarse)
{
  // For each a_ij, each left entry (i, c) and each P entry (j, d), adds (a_ij * l_ic) * p_jd to
  // coarse entry (c, d), which sums to left^T A P. The fixed grouping of the product and the order
  // of the Add calls decide the rounding and the entry order that SameRows compares.
  coarse.Reset(grid);
  for (int i = 1; i <= A.rows.total; ++i) {
    Line<float>& a = A.rows.data[i];
    Line<float>& l = left.rows.data[i];
    for (int e = 1; e <= a.length; ++e) {
      const int j = a.columns[e];
      Line<float>& p = P.rows.data[j];
      for (int f = 1; f <= l.length; ++f) {
        const float aL = a.values[e] * l.values[f];
        for (int g = 1; g <= p.length; ++g)
          coarse.Add(l.columns[f], p.columns[g], aL * p.values[g]);
      }
    }
  }
}

// The Galerkin operator of the matrix-dependent interpolation without P:
// weights a_qk / s_q, s_q the signed sum of q's couplings to C points.
void MatrixDependentOperator(SparseMatrix<float>& A, List<int>& C, SparseMatrix<float>& coarse)
{
  // One interpolation weight of a row: the coarse column it reaches, its weight, and whether it is
  // the unit weight of a C point.
  struct Pair
  {
    int coarse;
    float weight;
    bool unit;
  };
  const int n = A.rows.total;
  const Array<int> table = CoarseNumberTable(C, n);
  std::vector<std::vector<Pair>> sets(static_cast<size_t>(n) + 1);
  for (int q = 1; q <= n; ++q) {
    if (table[q] != 0) {
      sets[q].push_back({table[q], 1.0f, true});
      continue;
    }
    Line<float>& row = A.rows.data[q];
    // Signed sum, so negative couplings of -1 and -3 give s = -4 and weights 0.25 and 0.75, the
    // same as the magnitudes over their sum in MatrixDependentProlongation.
    float s = 0.0f;
    for (int k = 2; k <= row.length; ++k)
      if (table[row.columns[k]] != 0) {
        s += row.values[k];
        sets[q].push_back({table[row.columns[k]], row.values[k], false});
      }
    for (Pair& p : sets[q])
      p.weight = p.weight / s;
  }
  // The coarse operator lies on a one-axis grid of C.count points.
  coarse.Reset(LineGrid(C.count));
  // For each a_jm, adds w_jK * a_jm * w_mM to (K, M) over the weight sets of j and m, which is the
  // Galerkin product without forming P. Unit weights are left out of the product, and the other
  // factors are grouped as (K.weight * a_jm) * M.weight.
  for (int j = 1; j <= n; ++j) {
    Line<float>& row = A.rows.data[j];
    for (int e = 1; e <= row.length; ++e) {
      const int m = row.columns[e];
      const float ajm = row.values[e];
      for (const Pair& K : sets[j])
        for (const Pair& M : sets[m]) {
          float value;
          if (K.unit)
            value = M.unit ? ajm : M.weight * ajm;
          else
            value = M.unit ? K.weight * ajm : (K.weight * ajm) * M.weight;
          coarse.Add(K.coarse, M.coarse, value);
        }
    }
  }
}

} // namespace literal

// One set-up to compare; restriction holds either the interpolation value or a RestrictionTypes
// value.
struct Settings
{
  LabellingTypes labelling;
  InterpolationTypes interpolation;
  int restriction;  // equal to interpolation: no separate R
  bool createProlongation;
  int levels;
};

// The literal hierarchy, level by level in the solver's order; labelling
// and d-linear P are the library's (the product does not change them).
struct LiteralHierarchy
{
  std::vector<SparseMatrix<float>> matrices;  // [k]: level k, [levels] finest
  // P[k] and R[k] map between level k and level k - 1; entries 0 and 1 stay empty.
  std::vector<SparseMatrix<float>> P, R;
  // The C points labelled on level k, as Points gives them.
  std::vector<std::vector<int>> coarsePoints;

  LiteralHierarchy(const SparseMatrix<float>& finest, const Settings& s)
    : matrices(s.levels + 1), P(s.levels + 1), R(s.levels + 1), coarsePoints(s.levels + 1)
  {
    matrices[s.levels] = finest;
    // True when R is formed separately from P, by injection or as a copy of P.
    const bool differs = s.restriction != s.interpolation;
    for (int k = s.levels; k >= 2; --k) {
      SparseMatrix<float>& A = matrices[k];
      // Only labelling runs through the library's Prolongation; the coarse operator is always
      // formed by the literal product.
      Prolongation<float> record;
      record.labellingType = s.labelling;
      record.interpolationType = s.interpolation;
      record.strongThreshold = 0.5;
      record.typeOfUnknowns = NODES;
      List<int> C;
      record.Label(A, C);
      coarsePoints[k] = Points(C);
      // MATRIX_DEPENDENT P is formed here; other interpolation types use the library's
      // CreateProlongation on the same C points.
      if (s.createProlongation) {
        if (s.interpolation == MATRIX_DEPENDENT)
          literal::MatrixDependentProlongation(A, C, record.prolongationMatrix);
        else
          record.CreateProlongation(A, C);
        P[k] = record.prolongationMatrix;
      }
      const Array<int> grid = record.CoarseGrid(A.rows.dims);
      // Without P, the coarse operator is formed straight from the weight sets; R and P stay
      // empty.
      if (!s.createProlongation) {
        literal::MatrixDependentOperator(A, C, matrices[k - 1]);
      } else if (differs) {
        if (s.restriction == INJECTION)
          literal::Injection(A, C, R[k]);
        else
          R[k] = P[k];
        // With a separate R, R stands on the left of the product; otherwise P is used on both
        // sides.
        literal::Product(A, R[k], P[k], grid, matrices[k - 1]);
      } else {
        literal::Product(A, P[k], P[k], grid, matrices[k - 1]);
      }
    }
  }
};

// Checks grid axes and sizes, maxColumn, then each row's length and each entry's column and value,
// and reports the first mismatch. Values are compared through Bits, so the test is on the stored
// representation rather than ==.
testing::AssertionResult SameRows(const SparseMatrix<float>& got, const SparseMatrix<float>& want)
{
  if (got.rows.dims.length != want.rows.dims.length)
    return testing::AssertionFailure() << "grid of " << got.rows.dims.length << " axes, not "
                                       << want.rows.dims.length;
  for (int k = 1; k <= want.rows.dims.length; ++k)
    if (got.rows.dims[k] != want.rows.dims[k])
      return testing::AssertionFailure() << "axis " << k << " of " << got.rows.dims[k]
                                         << " points, not " << want.rows.dims[k];
  if (got.maxColumn != want.maxColumn)
    return testing::AssertionFailure() << "largest column " << got.maxColumn << ", not "
                                       << want.maxColumn;
  for (int i = 1; i <= want.rows.total; ++i) {
    const Line<float>& g = got.rows.data[i];
    const Line<float>& w = want.rows.data[i];
    if (g.length != w.length)
      return testing::AssertionFailure() << "row " << i << " holds " << g.length
                                         << " entries, not " << w.length;
    for (int e = 1; e <= w.length; ++e)
      if (g.columns[e] != w.columns[e] || Bits(g.values[e]) != Bits(w.values[e]))
        return testing::AssertionFailure()
               << "row " << i << " entry " << e << ": (" << g.columns[e] << ", " << g.values[e]
               << "), not (" << w.columns[e] << ", " << w.values[e] << ")";
  }
  return testing::AssertionSuccess();
}

// Builds the literal hierarchy first, then the library's on a copy, because BuildMatrixHierarchy
// takes the matrix by non-const reference; its printout is captured and dropped.
void ExpectSameHierarchy(const SparseMatrix<float>& finest, const Settings& s)
{
  PoolHolder pool;
  const LiteralHierarchy want(finest, s);
  Multigrid<float> mg;
  mg.tolerance = 1e-6;
  mg.Initialise(s.labelling, s.interpolation, static_cast<RestrictionTypes>(s.restriction), 0.5,
                SmoothingGaussSeidel, 2, 2, V_CYCLE, SolverBiCGstab, NODES, s.levels);
  mg.createProlongation = s.createProlongation;
  mg.createRestriction = true;
  SparseMatrix<float> copy(finest);
  testing::internal::CaptureStdout();
  mg.BuildMatrixHierarchy(copy);
  testing::internal::GetCapturedStdout();
  // Levels are walked from finest to coarsest; level 1 has only its operator, so the loop stops
  // there before comparing C points and transfers.
  for (int k = s.levels; k >= 1; --k) {
    EXPECT_TRUE(SameRows(mg.matrices[k], want.matrices[k])) << "operator of level " << k;
    if (k == 1)
      break;
    EXPECT_EQ(Points(mg.coarsePoints[k]), want.coarsePoints[k]) << "level " << k;
    if (s.createProlongation) {
      EXPECT_TRUE(SameRows(mg.prolongations[k].prolongationMatrix, want.P[k])) << "P, level " << k;
    }
    if (s.restriction != s.interpolation) {
      EXPECT_TRUE(SameRows(mg.prolongations[k].restrictionMatrix, want.R[k])) << "R, level " << k;
    }
  }
  // The comparison bites only where the hierarchy coarsened.
  EXPECT_LT(mg.matrices[s.levels - 1].rows.total, finest.rows.total);
}

// 7-point convection-diffusion: the flow runs along x and y with a speed
// that changes across the grid, upwind differences, so A is not symmetric.
SparseMatrix<float> ConvectionDiffusion(int side)
{
  // Row number i = 1 + x + side * (y + side * z); for example, side 9 at (1, 2, 3) gives 1 + 1 + 9
  // * 29 = 263.
  SparseMatrix<float> A(Ints({side, side, side}));
  const int stride[3] = {1, side, side * side};
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int i = 1 + x + side * (y + side * z);
        const int c[3] = {x, y, z};
        const float speed[3] = {0.3f + 0.9f * x / side, 0.7f - 0.5f * z / side, 0.0f};
        // The diagonal is inserted before the neighbours. An interior row sums to 6 + s0 + s1 - (1
        // + s0) - (1 + s1) - 4 = 0, and boundary rows, which lack neighbours, sum to more than
        // zero.
        A.Insert(i, i, 6.0f + speed[0] + speed[1]);
        for (int k = 0; k < 3; ++k) {
          // Lower neighbours carry -1 - speed and upper ones -1, so a_ij differs from a_ji along x
          // and y; speed[2] is zero, so the z couplings stay symmetric.
          if (c[k] > 0)
            A.Insert(i, i - stride[k], -1.0f - speed[k]);
          if (c[k] < side - 1)
            A.Insert(i, i + stride[k], -1.0f);
        }
      }
  return A;
}

SparseMatrix<float> PoissonMatrix(int side)
{
  SparseMatrix<float> A;
  Poisson(Ints({side, side, side}), A);
  return A;
}

// The filter's operator I + tau A of an implicit step on a grey cube (a
// small window: the cubes are small).
SparseMatrix<float> FilterMatrix(int side)
{
  auto cube = cubes::Blobs(side, side, side, 7);
  SparseMatrix<float> A(Ints({side, side, side}));
  // Discretises a blob cube with a 27-point finite-volume stencil and an integration size of 4 on
  // each axis; a nonzero result fails the test.
  FV_3d27 fv(&A, 0);
  fv.SetIntegrationSizeX(4);
  fv.SetIntegrationSizeY(4);
  fv.SetIntegrationSizeZ(4);
  testing::internal::CaptureStdout();
  const int result = fv.discretize(*cube, 2.0f);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  return A;
}

// A named fine matrix builder, the grid side passed to it, and the set-up to compare.
struct Case
{
  const char* what;
  SparseMatrix<float> (*matrix)(int);
  int side;
  Settings settings;
};

const Case kCases[] = {
  {"Poisson, Ruge-Stueben", PoissonMatrix, 9, {RUGE_STUEBEN, MATRIX_DEPENDENT, 1, true, 5}},
  {"Poisson, geometric d-linear", PoissonMatrix, 9, {GEOMETRIC, D_LINEAR, 2, true, 3}},
  {"convection-diffusion, Ruge-Stueben", ConvectionDiffusion, 9,
   {RUGE_STUEBEN, MATRIX_DEPENDENT, 1, true, 5}},
  {"convection-diffusion, geometric d-linear", ConvectionDiffusion, 10,
   {GEOMETRIC, D_LINEAR, 2, true, 3}},
  {"convection-diffusion, semi-coarsening d-linear", ConvectionDiffusion, 7,
   {SEMI_COARSENING, D_LINEAR, 2, true, 3}},
  {"convection-diffusion, injection R", ConvectionDiffusion, 9,
   {RUGE_STUEBEN, MATRIX_DEPENDENT, INJECTION, true, 4}},
  {"convection-diffusion, R a copy of P", ConvectionDiffusion, 9,
   {RUGE_STUEBEN, MATRIX_DEPENDENT, COPY_OF_PROLONGATION, true, 4}},
  {"convection-diffusion, operator without P", ConvectionDiffusion, 9,
   {RUGE_STUEBEN, MATRIX_DEPENDENT, 1, false, 5}},
  {"filter, Ruge-Stueben", FilterMatrix, 8, {RUGE_STUEBEN, MATRIX_DEPENDENT, 1, true, 4}},
  {"filter, geometric matrix-dependent", FilterMatrix, 13,
   {GEOMETRIC, MATRIX_DEPENDENT, 1, true, 3}},
  {"filter, geometric d-linear", FilterMatrix, 14, {GEOMETRIC, D_LINEAR, 2, true, 3}},
  {"filter, operator without P", FilterMatrix, 13, {GEOMETRIC, MATRIX_DEPENDENT, 1, false, 3}},
};

// The trace names the case in every failure message from ExpectSameHierarchy.
TEST(SetUpIdentity, HierarchyEqualsTheLiteralProductEntryByEntry)
{
  PoolHolder pool;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExpectSameHierarchy(c.matrix(c.side), c.settings);
  }
}

// Operators built row after row keep rows as long as what they hold, and a
// later Insert into such a row still lands (the row grows).
TEST(SetUpIdentity, CoarseRowsAreSizedToTheirEntries)
{
  PoolHolder pool;
  for (const Settings& s : {Settings{RUGE_STUEBEN, MATRIX_DEPENDENT, INJECTION, true, 3},
                            Settings{GEOMETRIC, D_LINEAR, 2, true, 3}}) {
    Multigrid<float> mg;
    mg.tolerance = 1e-6;
    mg.Initialise(s.labelling, s.interpolation, static_cast<RestrictionTypes>(s.restriction), 0.5,
                  SmoothingGaussSeidel, 2, 2, V_CYCLE, SolverBiCGstab, NODES, s.levels);
    mg.createProlongation = true;
    mg.createRestriction = true;
    testing::internal::CaptureStdout();
    mg.BuildMatrixHierarchy(ConvectionDiffusion(9));
    testing::internal::GetCapturedStdout();
    // Checks both coarse operators, the level-3 P, and R where it is formed separately.
    std::vector<const SparseMatrix<float>*> built = {&mg.matrices[2], &mg.matrices[1],
                                                     &mg.prolongations[3].prolongationMatrix};
    if (s.restriction != s.interpolation)
      built.push_back(&mg.prolongations[3].restrictionMatrix);
    for (const SparseMatrix<float>* M : built) {
      // Neither the matrix reserve nor any row holds spare slots: each row's capacity equals its
      // length.
      EXPECT_EQ(M->Reserve(), 0);
      for (int i = 1; i <= M->rows.total; ++i)
        ASSERT_EQ(M->rows.data[i].Capacity(), M->rows.data[i].length) << "row " << i;
    }
    SparseMatrix<float>& coarse = mg.matrices[1];
    const int length = coarse.rows.data[1].length;
    // Column total + 1 lies past every stored column, so the entry must be appended at the end of
    // the full row, which has to grow.
    coarse.Insert(1, coarse.rows.total + 1, 5.0f);
    EXPECT_EQ(coarse.rows.data[1].length, length + 1);
    EXPECT_EQ(coarse.rows.data[1].columns[length + 1], coarse.rows.total + 1);
    EXPECT_EQ(coarse.rows.data[1].values[length + 1], 5.0f);
  }
}

// M's rows, entry for entry, in a matrix that reserves 3^D slots per row
// (rows longer than that grow), as the set-up stored its operators before.
SparseMatrix<float> Reserved(const SparseMatrix<float>& M)
{
  // Appends M's entries in their stored order into a matrix built with the default per-row
  // reserve; maxColumn is copied from M.
  SparseMatrix<float> R(M.rows.dims);
  for (int i = 1; i <= M.rows.total; ++i) {
    const Line<float>& from = M.rows.data[i];
    for (int e = 1; e <= from.length; ++e)
      R.rows.data[i].Append(from.columns[e], from.values[e]);
  }
  R.maxColumn = M.maxColumn;
  return R;
}

// The smoothers, transfers and coarse solves read rows laid out by their
// lengths as they read rows in reserved slots: same iterates, same lines.
TEST(SetUpIdentity, SolvesAreBitForBitThoseOnOperatorsInReservedRows)
{
  PoolHolder pool;
  struct Solver
  {
    Settings settings;
    SmoothingTypes smoothing;
    CycleTypes cycle;
  };
  const Solver solvers[] = {
    {{RUGE_STUEBEN, MATRIX_DEPENDENT, 1, true, 4}, SmoothingGaussSeidel, V_CYCLE},
    {{RUGE_STUEBEN, MATRIX_DEPENDENT, INJECTION, true, 3}, SmoothingGaussSeidel, W_CYCLE},
    {{GEOMETRIC, D_LINEAR, 2, true, 3}, SmoothingILU, W_CYCLE},
  };
  const SparseMatrix<float> A = ConvectionDiffusion(9);
  for (const Solver& c : solvers) {
    const Settings& s = c.settings;
    // Index 0 holds the run on the rows as built, index 1 the run on copies in reserved rows.
    std::vector<float> solution[2];
    std::string printed[2];
    for (int layout = 0; layout < 2; ++layout) {
      Multigrid<float> mg;
      mg.tolerance = 1e-6;
      mg.Initialise(s.labelling, s.interpolation, static_cast<RestrictionTypes>(s.restriction),
                    0.5, c.smoothing, 2, 2, c.cycle, SolverBiCGstab, NODES, s.levels);
      // Six steps and a zero start with the same seeded right-hand side make the two runs
      // comparable.
      mg.maxSteps = 6;
      mg.createProlongation = true;
      mg.createRestriction = true;
      SparseMatrix<float> copy(A);
      testing::internal::CaptureStdout();
      mg.BuildMatrixHierarchy(copy);
      testing::internal::GetCapturedStdout();
      // The finest operator is left as it is; only coarse operators and every level's P and R are
      // moved into reserved rows.
      if (layout == 1)
        for (int k = 1; k <= s.levels; ++k) {
          if (k < s.levels)
            mg.matrices[k] = Reserved(mg.matrices[k]);
          Prolongation<float>& P = mg.prolongations[k];
          P.prolongationMatrix = Reserved(P.prolongationMatrix);
          P.restrictionMatrix = Reserved(P.restrictionMatrix);
        }
      MultiVector<float> b = RandomVector(A.rows.total, 3, -1.0f, 1.0f);
      MultiVector<float> x = Constant(A.rows.total, 0.0f);
      testing::internal::CaptureStdout();
      mg.Solve(b, x);
      printed[layout] = testing::internal::GetCapturedStdout();
      solution[layout] = Elements(x);
    }
    // The first run must print a line for step 2, so the printout being compared is not empty. The
    // printouts of the two runs must match exactly, and each element of the solution must match by
    // Bits.
    EXPECT_NE(printed[0].find("n = 2: error: "), std::string::npos) << printed[0];
    EXPECT_EQ(printed[0], printed[1]);
    ASSERT_EQ(solution[0].size(), solution[1].size());
    for (size_t i = 0; i < solution[0].size(); ++i)
      ASSERT_EQ(Bits(solution[0][i]), Bits(solution[1][i])) << "element " << i + 1;
  }
}

} // namespace
