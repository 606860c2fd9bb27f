/*
 * Tests how Skeletonization reads a compartment's connections into a 27-cell Primitive or pattern,
 * and that its deletability answers agree with a first-match scan over its template list. Block
 * builds voxel compartments on a 3x3x3 arrangement with the centre at cell 13 and links each pair
 * one step apart by the connection kind of their offset, either to all 26 neighbours or to face
 * neighbours only. Random neighbourhoods, straight lines and face chains are checked this way. The
 * last test checks, on a finest list over a speckled cube, that patterns read from the grid match
 * those read connection by connection, also after erasing compartments and adding connection
 * records.
 */
#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "tests/reconstructionlib/ListFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// Offsets are read as base-3 digits with x most significant: (-1,-1,-1) gives cell 0, (0,0,0) cell
// 13 and (1,1,1) cell 26.
int CellOf(int dx, int dy, int dz) { return (dx + 1) * 9 + (dy + 1) * 3 + (dz + 1); }

enum class Wiring { AllNeighbours, FacesOnly };

// Voxel compartments on the cells of a 3x3x3 block (cell 13 always present),
// wired to each other at both ends by the kinds of their voxel offsets: to all
// 26 neighbours, or to face neighbours only.
class Block
{
public:
  Block(uint32_t cells27, Wiring wiring) : cube(3)
  {
    // The centre bit is forced on so Centre always returns a compartment.
    cells27 |= 1u << 13;
    for (int i = 0; i < 27; ++i)
      if (cells27 & (1u << i))
        comps[i] = Make(i);
    for (int i = 0; i < 27; ++i)
      for (int j = 0; j < 27; ++j) {
        if (i == j || !comps[i] || !comps[j])
          continue;
        int dx = j / 9 - i / 9, dy = j / 3 % 3 - i / 3 % 3, dz = j % 3 - i % 3;
        // Cell digits run 0 to 2, so differences of 2, such as x digits 0 and 2, mark cells that
        // are not neighbours.
        if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || dz < -1 || dz > 1)
          continue;
        // A face neighbour differs in exactly one coordinate; edge and corner neighbours differ in
        // two or three.
        if (wiring == Wiring::FacesOnly && (dx != 0) + (dy != 0) + (dz != 0) != 1)
          continue;
        // The pair is visited as (i, j) and as (j, i), so each link is set from both ends.
        comps[i]->SetNeigbour(comps[j], ConnectionKinds::KindOfOffset(dx, dy, dz));
      }
  }
  ~Block()
  {
    for (Compartment*& c : comps) {
      delete c;
      c = nullptr;
    }
  }
  Compartment* Centre() { return comps[13]; }

private:
  Compartment* Make(int cell)
  {
    Vector<int> start(3), size(3);
    // Positions start at 10 and follow the cell digits, so voxel offsets between compartments
    // equal their cell offsets.
    start[1] = 10 + cell / 9;
    start[2] = 10 + cell / 3 % 3;
    start[3] = 10 + cell % 3;
    size[1] = size[2] = size[3] = 1;
    return new Compartment(&cube, 1, start, size, nullptr, -1);
  }

  DataCube cube;
  Compartment* comps[27] = {};
};

// Returns the number of the first template equal to p in list order, or 0 when none matches; the
// deletability calls are compared with this.
int LiteralFirstMatch(Skeletonization const& s, Primitive const& p)
{
  for (Primitive const* t : s.GetTemplateList())
    if (p == *t)
      return t->number;
  return 0;
}

uint32_t CellsOf(Primitive const& p)
{
  uint32_t cells = 0;
  for (int i = 0; i < 27; ++i) {
    // Every cell must be 0 or 1; bit i of the result is set for cell i.
    EXPECT_LE(p.Cell(i), 1) << "cell " << i;
    if (p.Cell(i) == 1)
      cells |= 1u << i;
  }
  return cells;
}

}  // namespace

TEST(SkeletonizationCompartment, EachNeighbourKindFillsTheCellOfItsOffset)
{
  Skeletonization s(26);
  // Kinds 9 to 34 are 26 values, each mapped to one neighbour offset.
  for (int kind = 9; kind <= 34; ++kind) {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    Block block(1u << CellOf(o.dx, o.dy, o.dz), Wiring::AllNeighbours);
    std::unique_ptr<Primitive> p(s.CompartmentToPrimitive26(block.Centre()));
    // A primitive built from a compartment carries number -1, not a template number.
    EXPECT_EQ(p->number, -1);
    EXPECT_EQ(CellsOf(*p), (1u << 13) | (1u << CellOf(o.dx, o.dy, o.dz))) << "kind " << kind;
    EXPECT_EQ(NeigbourPattern::ToCells(Skeletonization::CompartmentToPattern26(block.Centre())),
              CellsOf(*p))
        << "kind " << kind;
  }
}

TEST(SkeletonizationCompartment, CompartmentWithoutConnectionsIsNeverDeletable)
{
  Block alone(0, Wiring::AllNeighbours);
  // A lone centre stays for both neighbourhood sizes and through each of the three deletability
  // calls.
  for (int n : {6, 26}) {
    Skeletonization s(n);
    EXPECT_EQ(s.IsCompartmentDeleteable26(alone.Centre()), 0) << n;
    EXPECT_EQ(s.IsCompartmentDeleteable(alone.Centre()), 0) << n;
    EXPECT_EQ(s.CompartmentIsDeleteableBy26(alone.Centre()), 0) << n;
  }
  Skeletonization plain;
  EXPECT_EQ(plain.IsCompartmentDeleteable(alone.Centre()), 0);
  std::unique_ptr<Primitive> p(plain.CompartmentToPrimitive(alone.Centre()));
  EXPECT_EQ(CellsOf(*p), 1u << 13);
}

TEST(SkeletonizationCompartment, DeletabilityOfWiredNeighbourhoodsMatchesTheListScan)
{
  std::mt19937 random(2024);
  Skeletonization s26(26), s6(6);
  int deletable = 0;
  const int rounds = 600;
  for (int k = 0; k < rounds; ++k) {
    // The presence probability climbs from 0.15 towards 0.85 over the rounds, so sparse and dense
    // neighbourhoods both occur.
    std::bernoulli_distribution present(0.15 + 0.7 * k / rounds);
    uint32_t cells = 0;
    for (int i = 0; i < 27; ++i)
      if (present(random)) cells |= 1u << i;
    Block block(cells, Wiring::AllNeighbours);
    Compartment* c = block.Centre();

    std::unique_ptr<Primitive> p(s26.CompartmentToPrimitive26(c));
    EXPECT_EQ(CellsOf(*p), cells | (1u << 13));
    int literal = LiteralFirstMatch(s26, *p);
    EXPECT_EQ(s26.IsCompartmentDeleteable26(c), literal != 0 ? 1 : 0) << "cells " << cells;
    EXPECT_EQ(s26.CompartmentIsDeleteableBy26(c), literal) << "cells " << cells;
    EXPECT_EQ(s26.IsPrimitivetDeleteable(p.get()), literal != 0 ? 1 : 0);
    // The 6-neighbourhood object reads the same primitive but answers from its own template list.
    EXPECT_EQ(s6.IsCompartmentDeleteable26(c), LiteralFirstMatch(s6, *p) != 0 ? 1 : 0);
    deletable += literal != 0;
  }
  // Both outcomes must occur in more than a tenth of the rounds, so the comparison is not won by
  // always answering one way.
  EXPECT_GT(deletable, rounds / 10);
  EXPECT_LT(deletable, rounds - rounds / 10);
}

TEST(SkeletonizationCompartment, FaceChainsOfAFullBlockReachEveryCell)
{
  // (1u << 27) - 1 sets all 27 cell bits.
  Block block((1u << 27) - 1, Wiring::FacesOnly);
  Skeletonization s;
  std::unique_ptr<Primitive> p(s.CompartmentToPrimitive(block.Centre()));
  EXPECT_EQ(CellsOf(*p), (1u << 27) - 1);
  // Only the faces are wired, so the direct view sees just those.
  std::unique_ptr<Primitive> direct(s.CompartmentToPrimitive26(block.Centre()));
  uint32_t faces = 1u << 13;
  for (int kind : ConnectionKinds::FaceKinds) {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    faces |= 1u << CellOf(o.dx, o.dy, o.dz);
  }
  EXPECT_EQ(CellsOf(*direct), faces);
}

TEST(SkeletonizationCompartment, FaceChainsSeeOnlyCellsReachableThroughFaces)
{
  // A corner with no face or edge cell next to it is out of reach; adding
  // one face and one edge cell on the way makes it visible.
  const int corner = CellOf(1, 1, 1);
  {
    Block block(1u << corner, Wiring::FacesOnly);
    std::unique_ptr<Primitive> p(Skeletonization().CompartmentToPrimitive(block.Centre()));
    EXPECT_EQ(CellsOf(*p), 1u << 13);
  }
  {
    // The corner is reached centre to (0,0,1) to (0,1,1) to (1,1,1), each step changing one
    // coordinate, so every step is a face link.
    uint32_t cells = (1u << corner) | (1u << CellOf(0, 0, 1)) | (1u << CellOf(0, 1, 1));
    Block block(cells, Wiring::FacesOnly);
    std::unique_ptr<Primitive> p(Skeletonization().CompartmentToPrimitive(block.Centre()));
    EXPECT_EQ(CellsOf(*p), cells | (1u << 13));
  }
}

TEST(SkeletonizationCompartment, FaceChainDeletabilityMatchesTheListScan)
{
  std::mt19937 random(99);
  Skeletonization plain, s26(26);
  for (int k = 0; k < 300; ++k) {
    std::bernoulli_distribution present(0.2 + 0.6 * k / 300);
    uint32_t cells = 0;
    for (int i = 0; i < 27; ++i)
      if (present(random)) cells |= 1u << i;
    Block block(cells, Wiring::FacesOnly);
    std::unique_ptr<Primitive> p(plain.CompartmentToPrimitive(block.Centre()));
    // Both the default and the 26-neighbourhood object must agree with their own first template
    // match on face-only wiring.
    EXPECT_EQ(plain.IsCompartmentDeleteable(block.Centre()), LiteralFirstMatch(plain, *p) != 0 ? 1 : 0);
    EXPECT_EQ(s26.IsCompartmentDeleteable(block.Centre()), LiteralFirstMatch(s26, *p) != 0 ? 1 : 0);
  }
}

TEST(SkeletonizationCompartment, FreeEndOfAStraightLineIsDeletableAndItsMiddleIsNot)
{
  Skeletonization s(26);
  const int ends[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (auto const& d : ends) {
    Block end(1u << CellOf(d[0], d[1], d[2]), Wiring::AllNeighbours);
    EXPECT_EQ(s.IsCompartmentDeleteable26(end.Centre()), 1);
    int by = s.CompartmentIsDeleteableBy26(end.Centre());
    // Which template accepts depends on the end's direction; template 10 or 13 is allowed.
    EXPECT_TRUE(by == 10 || by == 13) << "accepted by template " << by;

    // With cells on both opposite sides the centre joins two cells, so removing it would split the
    // line.
    Block middle((1u << CellOf(d[0], d[1], d[2])) | (1u << CellOf(-d[0], -d[1], -d[2])),
                 Wiring::AllNeighbours);
    EXPECT_EQ(s.IsCompartmentDeleteable26(middle.Centre()), 0);
    EXPECT_EQ(s.CompartmentIsDeleteableBy26(middle.Centre()), 0);
  }
}

namespace {
// The pattern of a compartment's 26 connections read kind by kind.
uint32_t PatternByKinds(Compartment* c)
{
  uint32_t cells = 0;
  // Reads the connection of each neighbour kind directly and turns the offsets into a pattern
  // through FromCells, a second route to compare with CompartmentToPattern26.
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    if (c->GetConnection(static_cast<short>(kind)) != nullptr) {
      const auto& o = ConnectionKinds::OffsetOfKind(kind);
      cells |= 1u << CellOf(o.dx, o.dy, o.dz);
    }
  return NeigbourPattern::FromCells(cells);
}
}  // namespace

TEST(SkeletonizationCompartment, PatternsOfAFinestLevelReadOffTheGridAreThoseOfTheConnections)
{
  auto cube = listfixtures::MakeCube(11, 9, 8);
  for (int z = 0; z < 8; ++z)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x)
        (*cube)(x, y, z) = listfixtures::Speckle(x, y, z, 65) ? 1.0f : 0.0f;
  auto m = listfixtures::FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  auto expectSamePatterns = [&](const char* when) {
    for (Compartment* c : l.compartments)
      ASSERT_EQ(Skeletonization::CompartmentToPattern26(c), PatternByKinds(c)) << when << " " << c->id;
  };
  expectSamePatterns("as made");
  // Destroyed neighbours, and records that make stores hold their partners.
  int i = 0;
  for (auto it = l.compartments.begin(); it != l.compartments.end(); ++i)
    it = i % 5 == 2 ? l.eraseElement(it) : std::next(it);
  std::vector<Compartment*> all(l.compartments.begin(), l.compartments.end());
  // Every 13th compartment gets a record towards the one nine places on, under kind 9 + k % 26,
  // which for multiples of 13 is 9 or 22.
  for (std::size_t k = 0; k + 9 < all.size(); k += 13)
    all[k]->addToConnectionList(static_cast<short>(9 + k % 26), all[k + 9]);
  expectSamePatterns("changed");
}
