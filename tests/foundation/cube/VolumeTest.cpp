/*
 * Exercises Volume, which holds a dimension, a geometry type and start, size and spacing vectors.
 * The tests cover how its constructors choose defaults, that copies are deep, the bounding box of
 * a ball, the inverse mapping between node numbers and positions, bounds tests, scaling to
 * physical coordinates, the setters and printing. Entries turns a Vector, stored from index 1,
 * into a std::vector so a whole vector compares in one expectation.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "TestSupport.h"
#include "foundation/cube/Volume.h"

namespace {

// Compartments derive from Volume by the million: no virtuals, no extra fields.
static_assert(!std::is_polymorphic<Volume>::value, "Volume has no virtual functions");
static_assert(sizeof(Volume) == 2 * sizeof(int) + 2 * sizeof(Vector<int>) + sizeof(Vector<double>),
              "Volume holds only its five fields");

template <class T>
std::vector<T> Entries(const Vector<T>& v)
{
  // Vector entries sit at data[1] to data[length], so the copy starts one past data.
  return std::vector<T>(v.data + 1, v.data + 1 + v.length);
}

struct ConstructorCase
{
  const char* form;
  Volume volume;
  int dim;
  GeometryType type;
  std::vector<int> start;
  std::vector<int> size;
  std::vector<double> spacing;
};

TEST(Volume, ConstructorsSetDimensionTypeAndVectors)
{
  // The form decides the defaults: a shape form takes its dimension from the count of sizes,
  // ignores its second argument and sets spacing 1; untyped start/size/spacing forms make a ball,
  // while the default, dimension-only and vector forms make a cube; vectors not given are zero.
  const ConstructorCase cases[] = {
      {"default", Volume(), 3, CUBE, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"dim", Volume(2), 2, CUBE, {0, 0}, {0, 0}, {0, 0}},
      {"type, dim", Volume(BALL, 3), 3, BALL, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"shape 2-D", Volume(CUBE, 7, 3, 4), 2, CUBE, {0, 0}, {3, 4}, {1, 1}},
      {"shape 3-D ignores d", Volume(BALL, 99, 8, 9, 10), 3, BALL, {0, 0, 0}, {8, 9, 10}, {1, 1, 1}},
      {"2-D untyped is a ball", Volume(1, 2, 3, 4, 0.5, 0.25), 2, BALL, {1, 2}, {3, 4}, {0.5, 0.25}},
      {"2-D typed", Volume(CUBE, 1, 2, 3, 4, 0.5, 0.25), 2, CUBE, {1, 2}, {3, 4}, {0.5, 0.25}},
      {"3-D untyped is a ball", Volume(1, 2, 3, 4, 5, 6, 0.5, 0.5, 1.0), 3, BALL, {1, 2, 3},
       {4, 5, 6}, {0.5, 0.5, 1.0}},
      {"3-D typed", Volume(CUBE, 1, 2, 3, 4, 5, 6, 0.5, 0.5, 1.0), 3, CUBE, {1, 2, 3}, {4, 5, 6},
       {0.5, 0.5, 1.0}},
      {"vectors", Volume(2, MakeVector<int>({1, 2}), MakeVector<int>({3, 4}),
                         MakeVector<double>({0.5, 2.0})),
       2, CUBE, {1, 2}, {3, 4}, {0.5, 2.0}},
  };
  for (const ConstructorCase& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(c.volume.GetDim(), c.dim);
    EXPECT_EQ(c.volume.GetGeometryType(), c.type);
    EXPECT_EQ(Entries(c.volume.start), c.start);
    EXPECT_EQ(Entries(c.volume.size), c.size);
    EXPECT_EQ(Entries(c.volume.spacing), c.spacing);
  }
}

TEST(Volume, NegativeDimensionEndsTheProcess)
{
  // A negative dimension ends the process with status 1 and the shared negative-length message.
  EXPECT_EXIT_WITH_STDOUT(Volume v(-1), 1, NEGATIVE_LENGTH_MESSAGE);
  EXPECT_EXIT_WITH_STDOUT(Volume v(BALL, -2), 1, NEGATIVE_LENGTH_MESSAGE);
}

TEST(Volume, CopiesAreDeep)
{
  Volume a(BALL, 1, 2, 3, 4, 5, 6, 0.5, 0.5, 1.0);
  // The copy constructor and VolumeCopy both give separate vectors, so changing the copies leaves
  // a untouched; VolumeCopy also takes the geometry type.
  Volume b(a);
  b.size[1] = 40;
  Volume c;
  c.VolumeCopy(a);
  c.spacing[1] = 9.0;
  EXPECT_EQ(a.size[1], 4);
  EXPECT_EQ(c.GetGeometryType(), BALL);
  EXPECT_DOUBLE_EQ(a.spacing[1], 0.5);
  EXPECT_EQ(Entries(c.start), (std::vector<int>{1, 2, 3}));
}

TEST(Volume, TransformToCubeGivesTheBoundingBoxOfABallKeepingTheBallLabel)
{
  Volume ball(BALL, 10, 10, 10, 2, 3, 4, 0.5, 0.5, 2.0);
  Volume box;
  // The ball's start is treated as its centre and its sizes as radii: start 10 - (2, 3, 4) = (8,
  // 7, 6) and size 2 * r + 1 = (5, 7, 9); spacing and the BALL label are kept.
  ASSERT_EQ(box.TransformToCube(ball), 0);
  EXPECT_EQ(box.dim, 3);
  EXPECT_EQ(Entries(box.start), (std::vector<int>{8, 7, 6}));
  EXPECT_EQ(Entries(box.size), (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(Entries(box.spacing), (std::vector<double>{0.5, 0.5, 2.0}));
  EXPECT_EQ(box.geometryType, BALL);

  // A 2-D ball at (5, 5) with radii (1, 2) gives start (4, 3) and size (3, 5).
  Volume disc(BALL, 5, 5, 1, 2, 1.0, 1.0);
  Volume square;
  ASSERT_EQ(square.TransformToCube(disc), 0);
  EXPECT_EQ(square.dim, 2);
  EXPECT_EQ(Entries(square.start), (std::vector<int>{4, 3}));
  EXPECT_EQ(Entries(square.size), (std::vector<int>{3, 5}));
}

TEST(Volume, TransformToCubeRefusesABoxOrAnotherDimension)
{
  Volume target(CUBE, 1, 2, 3, 4, 5, 6, 1.0, 1.0, 1.0);
  Volume box(CUBE, 10, 10, 10, 2, 3, 4, 1.0, 1.0, 1.0);
  Volume line(BALL, 1);
  // A cube or a one-dimensional ball returns 1 and leaves the target unchanged.
  EXPECT_EQ(target.TransformToCube(box), 1);
  EXPECT_EQ(target.TransformToCube(line), 1);
  EXPECT_EQ(target.geometryType, CUBE);
  EXPECT_EQ(Entries(target.start), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Entries(target.size), (std::vector<int>{4, 5, 6}));
}

TEST(Volume, NodeNumbersAndPositionsAreInverse)
{
  Volume v(CUBE, 3, 4, 5, 6);
  // Volume(CUBE, 3, 4, 5, 6) has sizes (4, 5, 6), so (3, 4, 5) is node 3 + 4 * (4 + 5 * 5) = 119,
  // the last of 120.
  EXPECT_EQ(v.calc_node(MakeVector<int>({3, 4, 5})), 119);
  Vector<int> p;
  v.calc_pos(119, p);
  EXPECT_EQ(Entries(p), (std::vector<int>{3, 4, 5}));

  v.SetStart(1, 1, 1);
  // With start (1, 1, 1), position (0, 0, 0) numbers 1 + 4 * (1 + 5 * 1) = 25, so the start enters
  // the number and calc_pos accounts for it the same way.
  EXPECT_EQ(v.calc_node(MakeVector<int>({0, 0, 0})), 25);
  v.calc_pos(25, p);
  EXPECT_EQ(Entries(p), (std::vector<int>{0, 0, 0}));

  v.SetStart(0, 0, 0);
  // Every one of the 120 nodes survives the round trip.
  for (int node = 0; node < 4 * 5 * 6; ++node) {
    v.calc_pos(node, p);
    EXPECT_EQ(v.calc_node(p), node);
  }

  Volume plane(CUBE, 2, 4, 5);
  Vector<int> q(2);
  // In 2-D with sizes (4, 5), node 13 is 1 + 4 * 3, that is (1, 3).
  plane.calc_pos(13, q);
  EXPECT_EQ(Entries(q), (std::vector<int>{1, 3}));
  EXPECT_EQ(plane.calc_node(q), 13);
}

TEST(Volume, NodeNumbersOfAnotherDimensionAreRefused)
{
  Volume line(1);
  Vector<int> p = MakeVector<int>({7, 8, 9});
  // On a one-dimensional volume calc_node returns -1 and calc_pos returns 0 without touching p.
  EXPECT_EQ(line.calc_node(p), -1);
  EXPECT_EQ(line.calc_pos(5, p), 0);
  EXPECT_EQ(Entries(p), (std::vector<int>{7, 8, 9}));
}

TEST(Volume, IsInIgnoresStartAndExcludesTheUpperBound)
{
  Volume v(CUBE, 5, 5, 5, 4, 5, 6, 1.0, 1.0, 1.0);
  // Bounds run from 0 to size - 1 on each axis, whatever the start, here (5, 5, 5).
  EXPECT_EQ(v.is_in(0, 0, 0), 1);
  EXPECT_EQ(v.is_in(3, 4, 5), 1);
  EXPECT_EQ(v.is_in(4, 0, 0), 0);
  EXPECT_EQ(v.is_in(0, 5, 0), 0);
  EXPECT_EQ(v.is_in(0, 0, 6), 0);
  EXPECT_EQ(v.is_in(-1, 0, 0), 0);
  EXPECT_EQ(v.is_in(0, 0, -1), 0);
}

TEST(Volume, DiscreteToContScalesByTheSpacingAndZeroesTheRest)
{
  Volume plane(CUBE, 0, 0, 5, 5, 0.5, 0.25);
  // Each index is multiplied by its spacing, 2 * 0.5 and 3 * 0.25; even in 2-D the result has
  // three entries, the third one zero.
  const Vector<double> p = plane.discreteToCont(MakeVector<int>({2, 3}));
  EXPECT_EQ(Entries(p), (std::vector<double>{1.0, 0.75, 0.0}));
  Volume cube(CUBE, 0, 0, 0, 5, 5, 5, 0.5, 0.5, 2.0);
  EXPECT_EQ(Entries(cube.discreteToCont(MakeVector<int>({2, 4, 3}))),
            (std::vector<double>{1.0, 2.0, 6.0}));
}

TEST(Volume, SettersTakeTheDimensionFromTheSizeGiven)
{
  Volume v;
  // SetSize takes the dimension from the length of the vector given.
  v.SetSize(MakeVector<int>({3, 4}));
  EXPECT_EQ(v.dim, 2);
  Volume w;
  w.SetCubeSizeAndSpaceing(MakeVector<int>({3, 4}), MakeVector<double>({0.5, 0.5}));
  EXPECT_EQ(w.dim, 2);
  // The dimension follows the size vector, while start keeps its earlier length of 3.
  EXPECT_EQ(w.start.length, 3);
  EXPECT_EQ(Entries(w.GetSpaceing()), (std::vector<double>{0.5, 0.5}));
  w.SetStart(MakeVector<int>({7, 8}));
  EXPECT_EQ(w.dim, 2);
  EXPECT_EQ(Entries(w.start), (std::vector<int>{7, 8}));
  // SetSpaceing keeps a spacing of another length as given, regardless of dim.
  w.SetSpaceing(MakeVector<double>({1.5, 2.5, 3.5}));
  EXPECT_EQ(w.GetSpaceing().length, 3);
  // GetSize returns the size member itself, not a copy.
  EXPECT_EQ(&w.GetSize(), &w.size);
}

TEST(Volume, PrintsDimensionAndNumberedEntries)
{
  std::ostringstream os;
  // Each vector prints as entries numbered from 1, followed by a blank line.
  os << Volume(CUBE, 0, 0, 3, 4, 1.0, 1.0);
  EXPECT_EQ(os.str(), "Volume\nDimension2\nStart:\n1:0\n2:0\n\nSize:\n1:3\n2:4\n\nd:\n1:1\n2:1\n\n");
}

}  // namespace
