/*
 * Tests of how compartments in a voxel cube find and record their neighbours, and of their box
 * geometry and voxel access. Octree builds a 4 x 4 x 4 father whose eight 2 x 2 x 2 sons are
 * numbered by bits: bit 0 adds 2 to x, bit 1 adds 2 to y and bit 2 adds 2 to z. It can optionally
 * add a second father on +x. FindAndSetMyNeigbours6 wires face kinds from a son's number and its
 * father's records, and the edge test runs FindAndSetMyNeigbours27 after it on every son. Block
 * places single voxels around a centre so that boundary counts, two- and three-step neighbour
 * walks and distance comparisons can be checked kind by kind, while the last tests pin down the
 * half-open box, surface thresholds and box-relative reads.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <set>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
// A father box of 4 x 4 x 4 voxels split into its eight sons; optionally a
// second father on its +x side (kind 18), whole or split as well.
struct Octree
{
  std::unique_ptr<DataCube> cube = MakeCube(8, 4, 4);
  std::unique_ptr<Compartment> father;
  std::array<std::unique_ptr<Compartment>, 8> sons;
  std::unique_ptr<Compartment> right;
  std::array<std::unique_ptr<Compartment>, 8> rightSons;

  // Each bit of p picks the upper half of one axis; for p = 5 (bits 0 and 2) and x0 = 0 the start
  // is (2, 0, 2).
  static Vector<int> SonStart(int x0, int p)
  {
    return Ints(x0 + ((p & 1) ? 2 : 0), (p & 2) ? 2 : 0, (p & 4) ? 2 : 0);
  }

  explicit Octree(bool withRight = false, bool splitRight = false)
  {
    father = std::make_unique<Compartment>(cube.get(), 0, Ints(0, 0, 0), Ints(4, 4, 4), nullptr, -1);
    for (int p = 0; p < 8; ++p)
    {
      sons[p] = std::make_unique<Compartment>(cube.get(), 1, SonStart(0, p), Ints(2, 2, 2),
                                              father.get(), p);
      // The son number given to the constructor and the father's slot are the same p, so slot and
      // son number agree for every son.
      father->SetSon(sons[p].get(), p);
    }
    if (!withRight)
      return;
    right = std::make_unique<Compartment>(cube.get(), 0, Ints(4, 0, 0), Ints(4, 4, 4), nullptr, -1);
    // The link is set by hand on both fathers, kind 18 one way and 21 back; the sons hold no
    // record of right until they look it up through their father.
    father->SetNeigbour(right.get(), 18);
    right->SetNeigbour(father.get(), 21);
    if (!splitRight)
      return;
    for (int p = 0; p < 8; ++p)
    {
      // Right's sons start at x = 4 or 6, so for odd p, right son p ^ 1 lies across the x = 4 face
      // from son p.
      rightSons[p] = std::make_unique<Compartment>(cube.get(), 1, SonStart(4, p), Ints(2, 2, 2),
                                                   right.get(), p);
      right->SetSon(rightSons[p].get(), p);
    }
  }
};

// Neighbour kinds 9..34 that a compartment holds, with their partners.
std::map<int, Compartment*> Neighbours(const Compartment& c)
{
  std::map<int, Compartment*> n;
  // Kind 35, the father record that the constructor makes for a son, lies outside this range, so
  // these maps hold neighbours only.
  for (int kind = 9; kind <= 34; ++kind)
    if (Compartment* p = c.GetConnection(kind))
      n[kind] = p;
  return n;
}
} // namespace

TEST(OctreeWiring, SonZeroOfAnIsolatedFatherFindsOnlyItsBrothers)
{
  Octree o;
  // Son 0 sits in the origin corner, so only its upper x, y and z faces touch brothers; its lower
  // faces would need neighbours of the father, and this father has none.
  EXPECT_EQ(o.sons[0]->FindAndSetMyNeigbours6(), 0);
  const std::map<int, Compartment*> expected{
      {18, o.sons[1].get()}, {20, o.sons[2].get()}, {34, o.sons[4].get()}};
  EXPECT_EQ(Neighbours(*o.sons[0]), expected);
  // Son 3 starts at (2, 2, 0): its lower x and y faces meet sons 2 and 1, and its upper z face
  // meets son 7.
  o.sons[3]->FindAndSetMyNeigbours6();
  const std::map<int, Compartment*> expected3{
      {21, o.sons[2].get()}, {25, o.sons[1].get()}, {34, o.sons[7].get()}};
  EXPECT_EQ(Neighbours(*o.sons[3]), expected3);
  // Each records only its own side.
  EXPECT_EQ(o.sons[1]->GetConnection(21), nullptr);
}

TEST(OctreeWiring, FaceKindsAreRegisteredInTheirFixedOrder)
{
  Octree o;
  o.sons[7]->FindAndSetMyNeigbours6();
  // Son 7 is on the upper side of every axis: 25, 21 and 17 go to brothers.
  ASSERT_EQ(o.sons[7]->connections.Count(), 4); // father + three brothers
  // Kind 35 was recorded by the constructor before the three faces, yet it is expected last, so
  // the order follows the kinds rather than the time of recording.
  EXPECT_EQ(o.sons[7]->connections.KindAt(0), 17);
  EXPECT_EQ(o.sons[7]->connections.KindAt(1), 21);
  EXPECT_EQ(o.sons[7]->connections.KindAt(2), 25);
  EXPECT_EQ(o.sons[7]->connections.KindAt(3), 35);
}

TEST(OctreeWiring, AnUnsplitNeighbourOfTheFatherServesWhole)
{
  Octree o(true, false);
  o.sons[1]->FindAndSetMyNeigbours6();
  // With right unsplit, son 1's upper x face gets the whole right father rather than one of its
  // sons.
  EXPECT_EQ(o.sons[1]->GetConnection(18), o.right.get());
  EXPECT_EQ(o.sons[1]->GetConnection(21), o.sons[0].get());
}

TEST(OctreeWiring, ASplitNeighbourOfTheFatherGivesTheAdjacentSon)
{
  Octree o(true, true);
  for (int p : {1, 3, 5, 7})
  {
    o.sons[p]->FindAndSetMyNeigbours6();
    // For p = 1 at x = 2 the son across is right son 0 at x = 4; p ^ 1 clears bit 0 and keeps the
    // y and z bits.
    EXPECT_EQ(o.sons[p]->GetConnection(18), o.rightSons[p ^ 1].get()) << p;
  }
  // The lookup takes the father's neighbour of the given kind and then that neighbour's son; the
  // father has no kind-25 neighbour, so that call gives null, and kind -1 gives the father's own
  // son 5.
  EXPECT_EQ(o.sons[0]->GetNeigbourThrouhPositionIdentifier(18, 6), o.rightSons[6].get());
  EXPECT_EQ(o.sons[0]->GetNeigbourThrouhPositionIdentifier(25, 6), nullptr);
  EXPECT_EQ(o.sons[0]->GetNeigbourThrouhPositionIdentifier(-1, 5), o.sons[5].get());
}

TEST(OctreeWiring, EdgeAndCornerKindsJoinTheOffsetWithYAndZNegated)
{
  Octree o;
  for (auto& s : o.sons)
    s->FindAndSetMyNeigbours6();
  for (auto& s : o.sons)
    s->FindAndSetMyNeigbours27();
  for (int p = 0; p < 8; ++p)
  {
    const auto n = Neighbours(*o.sons[p]);
    // The brothers of a 2 x 2 x 2 block: three faces, three edges, one corner.
    EXPECT_EQ(n.size(), 7u) << p;
    std::set<Compartment*> distinct;
    for (const auto& [kind, partner] : n)
    {
      distinct.insert(partner);
      const auto& off = ConnectionKinds::OffsetOfKind(kind);
      // start is indexed from 1, and a kind's dy and dz point against start's y and z; son 0 to
      // son 7 moves start by (2, 2, 2), so that kind's offset is (1, -1, -1).
      EXPECT_EQ(partner->start[1] - o.sons[p]->start[1], 2 * off.dx) << p << " kind " << kind;
      EXPECT_EQ(partner->start[2] - o.sons[p]->start[2], -2 * off.dy) << p << " kind " << kind;
      EXPECT_EQ(partner->start[3] - o.sons[p]->start[3], -2 * off.dz) << p << " kind " << kind;
    }
    // Seven distinct partners means no brother is recorded under two kinds.
    EXPECT_EQ(distinct.size(), 7u);
  }
}

TEST(OctreeWiring, ASingleSonIsWiredLikeSonSeven)
{
  Octree o(true, false);
  // The single son uses slot 8, outside the brother slots, while the father still holds sons 0 to
  // 7 in theirs.
  Compartment single(o.cube.get(), 1, Ints(0, 0, 0), Ints(4, 4, 4), o.father.get(), 8);
  o.father->SetSon(&single, 8);
  single.FindAndSetMyNeigbours6();
  // Upper x: kind 18 goes across the father's face, kind 21 to "brother" 6 (none).
  EXPECT_EQ(single.GetConnection(18), o.right.get());
  EXPECT_EQ(single.GetConnection(21), o.sons[6].get());
}

TEST(OctreeWiring, OnlySonNumbersZeroToEightAreWired)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment loose(cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  // With son number -1 the search returns 0 and records nothing, not even a father link.
  EXPECT_EQ(loose.FindAndSetMyNeigbours6(), 0);
  EXPECT_EQ(loose.connections.Count(), 0);
}

TEST(OctreeWiring, ASonWithoutAFatherEndsTheProcess)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment orphan(cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, 2);
  // A son number with no father makes the process print the message and exit with code 1;
  // EXPECT_EXIT runs it in a child process.
  EXPECT_EXIT(orphan.FindAndSetMyNeigbours6(), ::testing::ExitedWithCode(1),
              "^Cant find father, quit!!!\n$");
}

namespace
{
// A voxel compartment and 26 candidate neighbours around it in a 3 x 3 x 3 block.
struct Block
{
  std::unique_ptr<DataCube> cube = MakeCube(3, 3, 3);
  std::unique_ptr<Compartment> centre =
      std::make_unique<Compartment>(cube.get(), 1, Ints(1, 1, 1), Ints(1, 1, 1), nullptr, -1);
  std::map<int, std::unique_ptr<Compartment>> around;

  void Add(int kind)
  {
    const auto& o = ConnectionKinds::OffsetOfKind(kind);
    around[kind] = std::make_unique<Compartment>(cube.get(), 1, Ints(1 + o.dx, 1 + o.dy, 1 + o.dz),
                                                 Ints(1, 1, 1), nullptr, -1);
    // Only the centre records the link; the candidate keeps no record back to it.
    centre->SetNeigbour(around[kind].get(), kind);
  }
};
} // namespace

TEST(BoundaryTest, CountsThePresentNeighboursOfEachNeighbourhood)
{
  struct Case
  {
    const char* what;
    std::vector<int> present;
    short n;
    bool boundary;
    int count;
  };
  // Dropping the first face leaves five faces, and the edges bring the count in the 18
  // neighbourhood to 17.
  std::vector<int> allFaces(std::begin(ConnectionKinds::FaceKinds), std::end(ConnectionKinds::FaceKinds));
  std::vector<int> fiveFacesAllEdges(allFaces.begin() + 1, allFaces.end());
  fiveFacesAllEdges.insert(fiveFacesAllEdges.end(), std::begin(ConnectionKinds::EdgeKinds),
                           std::end(ConnectionKinds::EdgeKinds));
  std::vector<int> all;
  for (int k = 9; k <= 34; ++k)
    all.push_back(k);
  // A neighbourhood of 6 counts faces, 18 adds edges and 26 adds corners, so eight corners count 0
  // at 6 but 8 at 26; the centre is a boundary whenever its count falls short of n.
  const Case cases[] = {
      {"all faces, 6", allFaces, 6, false, 6},
      {"all faces, 18", allFaces, 18, true, 6},
      {"five faces and all edges, 18", fiveFacesAllEdges, 18, true, 17},
      {"five faces and all edges, 6", fiveFacesAllEdges, 6, true, 5},
      {"isolated, 6", {}, 6, true, 0},
      {"isolated, 18", {}, 18, true, 0},
      {"isolated, 26", {}, 26, true, 0},
      {"all, 26", all, 26, false, 26},
      {"corners only, 6", {11, 14, 15, 16, 27, 30, 31, 32}, 6, true, 0},
      {"corners only, 26", {11, 14, 15, 16, 27, 30, 31, 32}, 26, true, 8},
  };
  for (const Case& c : cases)
  {
    Block b;
    for (int kind : c.present)
      b.Add(kind);
    // Each case starts with flags opposite to its expected result, so both setting and clearing
    // BOUNDARYCOMP are seen, and BODY must survive the clearing.
    b.centre->flags = c.boundary ? 0 : BOUNDARYCOMP | BODY;
    EXPECT_EQ(b.centre->AmIABoundaryComp(c.n), 0) << c.what;
    EXPECT_EQ((b.centre->flags & BOUNDARYCOMP) != 0, c.boundary) << c.what;
    EXPECT_EQ(b.centre->nrOfNeighbours, c.count) << c.what;
    if (!c.boundary)
    {
      EXPECT_EQ(b.centre->flags, BODY) << c.what;
    }
  }
  Block b;
  b.Add(17);
  // With no argument the one face neighbour is still counted, giving 1.
  EXPECT_EQ(b.centre->AmIABoundaryComp(), 0);
  EXPECT_EQ(b.centre->nrOfNeighbours, 1);
}

TEST(BoundaryTest, AnUnknownNeighbourhoodChangesNothing)
{
  Block b;
  b.centre->flags = ENDPOINT;
  b.centre->nrOfNeighbours = 42;
  for (short n : {7, 0, 27, -6})
  {
    // Sizes other than 6, 18 or 26, such as these, return 1 and leave both flags and count
    // untouched.
    EXPECT_EQ(b.centre->AmIABoundaryComp(n), 1);
    EXPECT_EQ(b.centre->flags, ENDPOINT);
    EXPECT_EQ(b.centre->nrOfNeighbours, 42);
  }
}

TEST(NeighbourOfNeighbour, TheFirstExistingStepDecidesTheOrder)
{
  Block b;
  b.Add(17);
  b.Add(25);
  auto lonely = std::make_unique<Compartment>(b.cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  b.around[25]->SetNeigbour(lonely.get(), 17);
  // The kind-17 neighbour exists but has no kind-25 neighbour: null, even
  // though the other order would lead somewhere.
  EXPECT_EQ(b.centre->NeigbourOfNeigbour(17, 25), nullptr);
  // Starting from 25 reaches lonely through that neighbour's kind-17 record.
  EXPECT_EQ(b.centre->NeigbourOfNeigbour(25, 17), lonely.get());
  // Erasing destroys the kind-17 compartment, and the next check expects the centre's record of it
  // to be gone, so the walk now starts from 25.
  b.around.erase(17);
  EXPECT_EQ(b.centre->NeigbourOfNeigbour(17, 25), lonely.get());
  // Neither 18 nor 20 was added, so neither order has a first step.
  EXPECT_EQ(b.centre->NeigbourOfNeigbour(18, 20), nullptr);
}

TEST(NeighbourOfNeighbour, ThreeStepsTryEachFirstStepInTurn)
{
  Block b;
  b.Add(18);
  b.Add(20);
  auto far = std::make_unique<Compartment>(b.cube.get(), 1, Ints(2, 0, 2), Ints(1, 1, 1), nullptr, -1);
  auto mid = std::make_unique<Compartment>(b.cube.get(), 1, Ints(2, 0, 1), Ints(1, 1, 1), nullptr, -1);
  // No kind-17 neighbour: the path goes 20, then 18, then 17.
  b.around[20]->SetNeigbour(mid.get(), 18);
  mid->SetNeigbour(far.get(), 17);
  EXPECT_EQ(b.centre->NeigbourOfNeigbourOfNeigbour(17, 20, 18), far.get());
  // None of 17, 25 or 21 exists around the centre, so no first step is possible.
  EXPECT_EQ(b.centre->NeigbourOfNeigbourOfNeigbour(17, 25, 21), nullptr);
}

TEST(NeighbourOfNeighbour, DistanceComparisonsLookTwoAndThreeStepsAway)
{
  Block b;
  b.Add(18);
  b.Add(25);
  b.centre->distance = 5;
  b.around[18]->distance = 9; // one step away does not count
  b.around[25]->distance = 4;
  // Only neighbours of neighbours count; 18 and 25 have none yet, so 0.
  EXPECT_EQ(b.centre->isTheDistanceFromASecondOrderNeigbourBigger(), 0);
  auto two = std::make_unique<Compartment>(b.cube.get(), 1, Ints(2, 2, 1), Ints(1, 1, 1), nullptr, -1);
  two->distance = 6;
  b.around[25]->SetNeigbour(two.get(), 18);
  // two is reached as 25 then 18, and its 6 exceeds the centre's 5.
  EXPECT_EQ(b.centre->isTheDistanceFromASecondOrderNeigbourBigger(), 1);
  // Nothing is three steps away yet, so 0 even though two is bigger.
  EXPECT_EQ(b.centre->isTheDistanceFromAThirdNeigbourBigger(), 0);
  auto three = std::make_unique<Compartment>(b.cube.get(), 1, Ints(2, 2, 2), Ints(1, 1, 1), nullptr, -1);
  three->distance = 30000;
  two->SetNeigbour(three.get(), 17);
  // The path 25, 18, 17 reaches three, whose 30000 exceeds 5.
  EXPECT_EQ(b.centre->isTheDistanceFromAThirdNeigbourBigger(), 1);
}

TEST(SingleTest, OnlyANeighbourWithStructureOnItsSurfaceClearsSingle)
{
  Block b;
  b.Add(18);
  auto father = std::make_unique<Compartment>(b.cube.get(), 0, Ints(0, 0, 0), Ints(3, 3, 3), nullptr, -1);
  // The large compartment sits in the centre's son slot 8, not among its neighbours, so its flag
  // does not clear SINGLE.
  b.centre->SetSon(father.get(), 8);
  father->flags = STRUCTUREONMYSURFACE;
  b.centre->AmIASingleOrDoIHaveNeigbours();
  EXPECT_TRUE(b.centre->flags & SINGLE);
  b.around[18]->flags = STRUCTUREONMYSURFACE;
  // Once the kind-18 neighbour carries the flag, the call returns 0 and SINGLE is cleared.
  EXPECT_EQ(b.centre->AmIASingleOrDoIHaveNeigbours(), 0);
  EXPECT_FALSE(b.centre->flags & SINGLE);
}

TEST(PointInCompartment, TheBoxIsHalfOpenAndAnEmptyBoxHoldsItsStart)
{
  auto cube = MakeCube(20, 20, 20);
  // box covers 10 to 13 on each axis: start is inside, start plus size is outside.
  Compartment box(cube.get(), 1, Ints(10, 10, 10), Ints(4, 4, 4), nullptr, -1);
  Compartment empty(cube.get(), 1, Ints(10, 10, 10), Ints(0, 0, 0), nullptr, -1);
  struct Case
  {
    const Compartment* c;
    int x, y, z;
    int inside;
  };
  // (12, 11, 14) fails on z alone; the empty box still answers 1 for its own start.
  const Case cases[] = {
      {&box, 13, 13, 13, 1}, {&box, 10, 10, 10, 1}, {&box, 14, 10, 10, 0},
      {&box, 9, 10, 10, 0},  {&box, 10, 14, 10, 0}, {&box, 10, 10, 9, 0},
      {&box, 12, 11, 14, 0}, {&empty, 10, 10, 10, 1}, {&empty, 11, 10, 10, 0},
      {&empty, 10, 10, 11, 0}};
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.c->IsPointInCompartment(c.x, c.y, c.z), c.inside) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(c.c->IsPointInCompartment(Ints(c.x, c.y, c.z)), c.inside);
  }
}

TEST(PointInCompartment, PointsAtTheIntLimitsAreOutsideWithoutOverflowingTheOffset)
{
  auto cube = MakeCube(20, 20, 20);
  Compartment box(cube.get(), 1, Ints(10, 10, 10), Ints(4, 4, 4), nullptr, -1);
  // Each coordinate at the smallest or largest int must come out as outside under both overloads.
  const int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
  const std::array<int, 3> points[] = {{low, 10, 10}, {10, low, 10}, {10, 10, low},
                                       {high, 10, 10}, {10, high, 10}, {10, 10, high},
                                       {low, low, low}};
  for (const auto& p : points)
  {
    EXPECT_EQ(box.IsPointInCompartment(p[0], p[1], p[2]), 0) << p[0] << "," << p[1] << "," << p[2];
    EXPECT_EQ(box.IsPointInCompartment(Ints(p[0], p[1], p[2])), 0);
  }
}

TEST(SurfaceTest, StructureAndLockedFollowTheSurfaceVoxelsOnly)
{
  struct Case
  {
    const char* what;
    int n;
    float surface;
    float inner;
    bool structure;
    bool locked;
  };
  const Case cases[] = {
      {"voxel above", 1, 1.0f, 1.0f, true, true},
      {"voxel at the threshold", 1, 0.5f, 0.5f, false, false},
      {"hollow block", 3, 1.0f, 0.0f, true, true},
      {"dark block with bright centre", 3, 0.0f, 1.0f, false, false},
  };
  for (const Case& c : cases)
  {
    auto cube = MakeCube(5, 5, 5);
    // Voxels outside the box are 7, above the threshold, so reading any of them would show as
    // structure in the dark cases.
    cube->SetAll(7.0f);
    Compartment box(cube.get(), 1, Ints(1, 1, 1), Ints(c.n, c.n, c.n), nullptr, -1);
    for (int z = 0; z < c.n; ++z)
      for (int y = 0; y < c.n; ++y)
        for (int x = 0; x < c.n; ++x)
        {
          const bool onSurface =
              x == 0 || y == 0 || z == 0 || x == c.n - 1 || y == c.n - 1 || z == c.n - 1;
          (*cube)(1 + x, 1 + y, 1 + z) = onSurface ? c.surface : c.inner;
        }
    // Flags start opposite to the expected result, so both setting and clearing are checked.
    box.flags = c.locked ? 0 : LOCKED | STRUCTUREONMYSURFACE;
    // Structure needs some surface voxel strictly above the threshold (0.5 against 0.5 gives none)
    // and locked needs all of them; inner voxels count for neither, as the hollow and
    // bright-centre blocks show.
    EXPECT_EQ(box.IsThereStructureOnMySurface(0.5), 0);
    EXPECT_EQ((box.flags & STRUCTUREONMYSURFACE) != 0, c.structure) << c.what;
    EXPECT_EQ((box.flags & LOCKED) != 0, c.locked) << c.what;
  }
  // One dark voxel in the middle of a face is enough to unlock.
  auto cube = MakeCube(4, 4, 4);
  cube->SetAll(1.0f);
  (*cube)(1, 2, 3) = 0.0f;
  Compartment box(cube.get(), 1, Ints(0, 0, 0), Ints(4, 4, 4), nullptr, -1);
  box.IsThereStructureOnMySurface(0.5);
  // Voxel (1, 2, 3) lies on the z = 3 face of the whole-cube box; it alone clears LOCKED, while
  // the bright surface voxels keep STRUCTUREONMYSURFACE.
  EXPECT_EQ(box.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE);
}

TEST(VoxelAccess, BoxRelativeReadsAndWritesReachTheCube)
{
  auto cube = MakeCube(6, 5, 4);
  Compartment box(cube.get(), 1, Ints(2, 1, 1), Ints(3, 3, 2), nullptr, -1);
  // Box coordinates are offsets from start, so (2, 1, 1) lands on cube voxel (4, 2, 2).
  box(2, 1, 1) = 4.5f;
  EXPECT_FLOAT_EQ((*cube)(4, 2, 2), 4.5f);
  EXPECT_FLOAT_EQ(box[Ints(2, 1, 1)], 4.5f);
  (*cube)(2, 1, 1) = 1.5f;
  EXPECT_FLOAT_EQ(box(0, 0, 0), 1.5f);
  // VoxelValue takes cube coordinates and gives 0 outside the cube; x = 6 and z = 4 equal the
  // cube's sizes and so are already outside.
  EXPECT_DOUBLE_EQ(box.VoxelValue(4, 2, 2), 4.5);
  EXPECT_DOUBLE_EQ(box.VoxelValue(-1, 2, 2), 0.0);
  EXPECT_DOUBLE_EQ(box.VoxelValue(6, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(box.VoxelValue(0, 0, 4), 0.0);
}

TEST(VoxelAccess, AnOutOfRangeReadIsReportedAndAnsweredWithTheStartVoxel)
{
  auto cube = MakeCube(8, 8, 8);
  Compartment box(cube.get(), 1, Ints(2, 2, 2), Ints(4, 4, 4), nullptr, -1);
  (*cube)(2, 2, 2) = 3.0f;
  ::testing::internal::CaptureStderr();
  // z = 5 is past size 4; the read prints the coordinates and the three sizes to stderr and
  // returns the start voxel's value.
  const float value = box(0, 0, 5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Access without a valid range!\nx,y,z=0,0,5\nSize\n1:4\n2:4\n3:4\n\n");
  EXPECT_FLOAT_EQ(value, 3.0f);
  ::testing::internal::CaptureStderr();
  EXPECT_FLOAT_EQ(box[Ints(-1, 0, 0)], 3.0f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Access without a valid range!\nx,y,z=-1,0,0\nSize\n1:4\n2:4\n3:4\n\n");
}

TEST(VoxelAccess, FaultOutOfRangeReadHandsOutNoWritableStartVoxel)
{
  auto cube = MakeCube(8, 8, 8);
  Compartment box(cube.get(), 1, Ints(2, 2, 2), Ints(4, 4, 4), nullptr, -1);
  (*cube)(2, 2, 2) = 3.0f;
  ::testing::internal::CaptureStderr();
  box(9, 9, 9) = 100.0f;
  // x = 4 equals the size, so this reference is out of range as well.
  float& answer = box(4, 0, 0);
  answer = -1.0f;
  ::testing::internal::GetCapturedStderr();
  EXPECT_FLOAT_EQ((*cube)(2, 2, 2), 3.0f);
  // The cube is flat with x fastest, so the start voxel (2, 2, 2) is at 2 + 8 * (2 + 8 * 2) = 146;
  // no write through an out-of-range reference may reach it or any other voxel.
  for (int i = 0; i < 512; ++i)
    ASSERT_TRUE(cube->data[i] == 0.0f || i == 2 + 8 * (2 + 8 * 2)) << i;
}

TEST(VoxelAccess, FaultTwoDimensionalCompartmentNeverReadsAThirdAxis)
{
  auto cube = std::make_unique<DataCube>(2);
  Vector<double> spacing(2);
  spacing[1] = spacing[2] = 1.0;
  // The two-dimensional cube of 5 x 4 holds 10 * y + x, so flat's start (1, 1) reads 11.
  cube->SetCubeSizeAndSpaceing(Ints(5, 4), spacing);
  cube->MallocCube();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      (*cube)(x, y) = static_cast<float>(10 * y + x);
  Compartment flat(cube.get(), 1, Ints(1, 1), Ints(3, 2), nullptr, -1);
  ASSERT_EQ(flat.dim, 2);
  // Poison a third slot behind the two axes: a read of it would make every
  // voxel out of range (size 0) or far away (start 99999).
  flat.size.Reset(3);
  flat.size[1] = 3;
  flat.size[2] = 2;
  flat.size[3] = 0;
  flat.size.length = 2;
  flat.start.Reset(3);
  flat.start[1] = 1;
  flat.start[2] = 1;
  flat.start[3] = 99999;
  flat.start.length = 2;

  ::testing::internal::CaptureStderr();
  // Box (2, 1) is cube (3, 2), value 23; a zero third coordinate is accepted.
  EXPECT_FLOAT_EQ(flat(2, 1, 0), 23.0f);
  EXPECT_FLOAT_EQ(flat(2, 1), 23.0f);
  // flat spans x 1 to 3 and y 1 to 2, so (3, 2) is inside and x = 4 is past the end.
  EXPECT_EQ(flat.IsPointInCompartment(3, 2, 0), 1);
  EXPECT_EQ(flat.IsPointInCompartment(Ints(4, 2)), 0);
  flat.IsThereStructureOnMySurface(10.5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Values 11, 12, 13, 21, 22, 23: all on the surface of a one-plane box.
  EXPECT_EQ(flat.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE | LOCKED);

  ::testing::internal::CaptureStderr();
  // A nonzero third coordinate is out of range, and the report lists only two sizes.
  EXPECT_FLOAT_EQ(flat(0, 0, 1), 11.0f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Access without a valid range!\nx,y,z=0,0,1\nSize\n1:3\n2:2\n\n");
}
