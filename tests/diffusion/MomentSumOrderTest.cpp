/*
 * Checks that the library's box-window moment sums and its three eigenpair operations give bit for
 * bit what LiteralMoments gives. Each shape gets a random cube from its own seed, and
 * ComputeBoxMoments is run with the sum order matching the literal method: running sums for cells,
 * direct sums for cells or nodes. Freed NaN-filled arrays are left on the heap before the moment
 * cubes are allocated, and the eigen outputs start at -7, so unwritten entries show. Eigenpairs
 * are compared bytewise against LiteralMoments::Decompose of the literal moments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "LiteralMoments.h"
#include "MomentFixtures.h"
#include "diffusion/BoxMoments.h"
#include "diffusion/Moments.h"

namespace {

// Cube extents and window sizes per axis.
struct Shape
{
  int nx, ny, nz;
  int sx, sy, sz;
};

// Odd and even extents, windows narrower and wider than the cube, the
// smallest windows and an empty one (size 0).
const Shape kCellShapes[] = {
    {13, 11, 9, 4, 6, 4}, {17, 12, 10, 2, 8, 12}, {9, 16, 7, 10, 2, 6}, {5, 6, 7, 0, 4, 2},
};
// Node windows of odd size span 2h + 1 = size nodes, as even cell windows span 2h = size cells; a
// cell window of size 0 sums nothing.
const Shape kNodeShapes[] = {
    {13, 11, 9, 3, 5, 3}, {10, 12, 8, 1, 7, 13}, {6, 5, 7, 11, 3, 1},
};

// Counts the entries whose bits differ, per moment, so a failure names its moment.
void ExpectSameMomentBits(MomentCube& fast, MomentCube& literal, long count)
{
  for (int q = 0; q < 10; ++q) {
    const float* a = MomentArray(fast, q);
    const float* b = MomentArray(literal, q);
    long differ = 0;
    for (long e = 0; e < count; ++e)
      differ += SameBits(a[e], b[e]) ? 0 : 1;
    EXPECT_EQ(differ, 0) << "moment " << q;
  }
}

enum class Kind { RunningCells, DirectCells, DirectNodes };

struct OrderCase
{
  const char* name;
  Kind kind;
  const Shape* shapes;
  int count;
};

// The moments of the library and of the literal method, and the eigenpairs
// of the whole operation against the literal decomposition.
// Leaves freed moment arrays of the size full of NaN, so that a moment cube
// allocated next without zero-filling likely gets them back: a position the
// window sums did not write would show.
void PoisonTheHeap(int nx, int ny, int nz, bool cells)
{
  // Sized like the moment cube under test, one fewer per axis for cells.
  const int shrink = cells ? 1 : 0;
  Vector<int> size(3);
  size[1] = nx - shrink;
  size[2] = ny - shrink;
  size[3] = nz - shrink;
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  // Destroyed at the end of this function, which releases its NaN-filled arrays.
  MomentCube poisoned(3);
  poisoned.SetCubeSizeAndSpaceing(size, spacing);
  ASSERT_EQ(poisoned.MallocMomentCube(), 0);
  const long count = static_cast<long>(size[1]) * size[2] * size[3];
  for (int q = 0; q < 10; ++q)
    std::fill(MomentArray(poisoned, q), MomentArray(poisoned, q) + count, std::nanf(""));
}

void CompareWithLiteral(const OrderCase& c, const Shape& s, unsigned seed)
{
  DataCube cube;
  ShapeCube(cube, s.nx, s.ny, s.nz);
  FillRandom(cube, seed);
  const bool cells = c.kind != Kind::DirectNodes;
  MomentCube literal(3);
  PoisonTheHeap(s.nx, s.ny, s.nz, cells);
  MomentCube fast(3);
  if (c.kind == Kind::RunningCells)
    LiteralMoments().RunningCells(cube, s.sx, s.sy, s.sz, literal);
  else
    LiteralMoments().Direct(cube, s.sx, s.sy, s.sz, cells, literal);
  // Window axes along each direction matching whether cells or nodes are compared.
  auto axis = [cells](int n, int size) {
    return cells ? WindowAxis::Cells(n, size) : WindowAxis::Nodes(n, size);
  };
  // The running order goes with the running literal sums, the direct order with both direct
  // variants.
  ASSERT_EQ(ComputeBoxMoments(cube, axis(s.nx, s.sx), axis(s.ny, s.sy), axis(s.nz, s.sz),
                              c.kind == Kind::RunningCells ? PlaneSumOrder::Running : PlaneSumOrder::Direct,
                              fast),
            0);
  const int shrink = cells ? 1 : 0;
  const long count = static_cast<long>(s.nx - shrink) * (s.ny - shrink) * (s.nz - shrink);
  ExpectSameMomentBits(fast, literal, count);

  FlatEigen expected(count), actual(count);
  LiteralMoments::Decompose(literal, count, expected.values.data(), expected.vectors.data());
  Moments moments(&cube);
  Volume window = BoxWindow(s.sx, s.sy, s.sz);
  float* values = actual.values.data();
  float* vectors = actual.vectors.data();
  // Running cells, direct cells and direct nodes map to the three Moments operations in that
  // order.
  const int status = c.kind == Kind::RunningCells ? moments.elemwise_fast2_all_inertian_values(values, vectors, window)
                     : c.kind == Kind::DirectCells ? moments.elemwise_fast_all_inertian_values(values, vectors, window)
                                                   : moments.fast_all_inertian_values(values, vectors, window);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::memcmp(values, expected.values.data(), sizeof(float) * 3 * count), 0);
  EXPECT_EQ(std::memcmp(vectors, expected.vectors.data(), sizeof(float) * 9 * count), 0);
}

TEST(MomentSumOrder, PlaneByPlaneSumsOfEveryOperationGiveTheBitsOfTheLiteralMethod)
{
  const OrderCase cases[] = {
      {"running cells", Kind::RunningCells, kCellShapes, 4},
      {"direct cells", Kind::DirectCells, kCellShapes, 4},
      {"direct nodes", Kind::DirectNodes, kNodeShapes, 3},
  };
  // Incremented per shape, so the eleven shapes get the seeds 1 to 11.
  unsigned seed = 1;
  for (const OrderCase& c : cases)
    for (int i = 0; i < c.count; ++i) {
      SCOPED_TRACE(c.name);
      CompareWithLiteral(c, c.shapes[i], seed++);
    }
}

}  // namespace
