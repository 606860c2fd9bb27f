#include <gtest/gtest.h>

#include "LiteralMoments.h"
#include "MomentFixtures.h"
#include "diffusion/BoxMoments.h"
#include "diffusion/Moments.h"

namespace {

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
const Shape kNodeShapes[] = {
    {13, 11, 9, 3, 5, 3}, {10, 12, 8, 1, 7, 13}, {6, 5, 7, 11, 3, 1},
};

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

TEST(MomentSumOrder, PlaneByPlaneRunningSumsGiveTheBitsOfTheLiteralMethod)
{
  unsigned seed = 1;
  for (const Shape& s : kCellShapes) {
    DataCube cube;
    ShapeCube(cube, s.nx, s.ny, s.nz);
    FillRandom(cube, seed++);
    MomentCube literal(3), fast(3);
    LiteralMoments().RunningCells(cube, s.sx, s.sy, s.sz, literal);
    ASSERT_EQ(ComputeBoxMoments(cube, WindowAxis::Cells(s.nx, s.sx), WindowAxis::Cells(s.ny, s.sy),
                                WindowAxis::Cells(s.nz, s.sz), PlaneSumOrder::Running, fast),
              0);
    const long cells = (s.nx - 1L) * (s.ny - 1) * (s.nz - 1);
    ExpectSameMomentBits(fast, literal, cells);

    // The eigenpairs of the whole operation are the literal decomposition's.
    FlatEigen expected(cells), actual(cells);
    LiteralMoments::Decompose(literal, cells, expected.values.data(), expected.vectors.data());
    Moments moments(&cube);
    Volume window = BoxWindow(s.sx, s.sy, s.sz);
    ASSERT_EQ(moments.elemwise_fast2_all_inertian_values(actual.values.data(), actual.vectors.data(), window), 0);
    EXPECT_EQ(std::memcmp(actual.values.data(), expected.values.data(), sizeof(float) * 3 * cells), 0);
    EXPECT_EQ(std::memcmp(actual.vectors.data(), expected.vectors.data(), sizeof(float) * 9 * cells), 0);
  }
}

TEST(MomentSumOrder, DirectPlaneSumsOfCellsGiveTheBitsOfTheLiteralMethod)
{
  unsigned seed = 100;
  for (const Shape& s : kCellShapes) {
    DataCube cube;
    ShapeCube(cube, s.nx, s.ny, s.nz);
    FillRandom(cube, seed++);
    MomentCube literal(3), fast(3);
    LiteralMoments().Direct(cube, s.sx, s.sy, s.sz, true, literal);
    ASSERT_EQ(ComputeBoxMoments(cube, WindowAxis::Cells(s.nx, s.sx), WindowAxis::Cells(s.ny, s.sy),
                                WindowAxis::Cells(s.nz, s.sz), PlaneSumOrder::Direct, fast),
              0);
    ExpectSameMomentBits(fast, literal, (s.nx - 1L) * (s.ny - 1) * (s.nz - 1));
  }
}

TEST(MomentSumOrder, DirectPlaneSumsOfNodesGiveTheBitsOfTheLiteralMethod)
{
  unsigned seed = 200;
  for (const Shape& s : kNodeShapes) {
    DataCube cube;
    ShapeCube(cube, s.nx, s.ny, s.nz);
    FillRandom(cube, seed++);
    MomentCube literal(3), fast(3);
    LiteralMoments().Direct(cube, s.sx, s.sy, s.sz, false, literal);
    ASSERT_EQ(ComputeBoxMoments(cube, WindowAxis::Nodes(s.nx, s.sx), WindowAxis::Nodes(s.ny, s.sy),
                                WindowAxis::Nodes(s.nz, s.sz), PlaneSumOrder::Direct, fast),
              0);
    const long nodes = static_cast<long>(s.nx) * s.ny * s.nz;
    ExpectSameMomentBits(fast, literal, nodes);
    FlatEigen expected(nodes), actual(nodes);
    LiteralMoments::Decompose(literal, nodes, expected.values.data(), expected.vectors.data());
    Moments moments(&cube);
    Volume window = BoxWindow(s.sx, s.sy, s.sz);
    ASSERT_EQ(moments.fast_all_inertian_values(actual.values.data(), actual.vectors.data(), window), 0);
    EXPECT_EQ(std::memcmp(actual.values.data(), expected.values.data(), sizeof(float) * 3 * nodes), 0);
  }
}

}  // namespace
