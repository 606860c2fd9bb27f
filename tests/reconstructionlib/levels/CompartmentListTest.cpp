/*
 * Checks CompartmentList on small cubes: fresh lists, lookup by list position, erasing one or many
 * compartments, printing and dumping, and the neighbour wiring and boundary marking of a level.
 * Most tests build the finest level with FinestOver over a cube whose given voxels are set, take
 * it as the last entry of levels, and find compartments by start voxel through At. Bulk removals
 * are checked for the list, its count and the other lists that refer to compartments.
 */
#include <gtest/gtest.h>

#include <vector>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "tests/reconstructionlib/ListFixtures.h"

using namespace listfixtures;

namespace
{
// Linear search for the compartment whose start voxel is (x, y, z); start is indexed 1 to 3. Tests
// use nullptr, meaning none, to check that a compartment was removed.
Compartment* At(CompartmentList& l, int x, int y, int z)
{
  for (Compartment* c : l.compartments)
    if (c->start[1] == x && c->start[2] == y && c->start[3] == z)
      return c;
  return nullptr;
}
} // namespace

TEST(CompartmentList, ListsTakeConsecutiveIdsAndStartEmpty)
{
  auto cube = MakeCube(2, 2, 2);
  // The second argument becomes the list's level. Ids come from a counter, so only the step of one
  // between two lists is checked.
  CompartmentList a(cube.get(), 3);
  CompartmentList b(cube.get(), 4);
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_EQ(a.neigbourhoodType, 6);
  EXPECT_EQ(a.nrOfCompartments, 0);
  EXPECT_EQ(a.level, 3);
  EXPECT_EQ(a.callback, &EmptyCallBackFunction);
  EXPECT_EQ(a.bodyCompartment, nullptr);
  EXPECT_EQ(a.cellBody, nullptr);
  EXPECT_EQ(a.nrOfShells, 0);
}

TEST(CompartmentList, ListIdCountsFromTheFrontAndGivesTheEndOutsideTheList)
{
  auto cube = CubeWith(4, 1, 1, {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  // Here the front of the list holds the highest x, so list id 0 is (3, 0, 0) and id 2 is (0, 0,
  // 0); voxel (1, 0, 0) is empty, so there are three in all.
  EXPECT_EQ(*l.GetCompartmentByListID(0), At(l, 3, 0, 0));
  EXPECT_EQ(*l.GetCompartmentByListID(2), At(l, 0, 0, 0));
  // Any id outside 0 to size − 1, negative ones included, gives end(); on an empty list even 0
  // does.
  EXPECT_EQ(l.GetCompartmentByListID(3), l.compartments.end());
  EXPECT_EQ(l.GetCompartmentByListID(-1), l.compartments.end());
  auto empty = MakeCube(1, 1, 1);
  CompartmentList none(empty.get(), 1);
  EXPECT_EQ(none.GetCompartmentByListID(0), none.compartments.end());
}

TEST(CompartmentList, EraseReturnsTheFollowingPositionAndKeepsTheCount)
{
  auto cube = CubeWith(4, 1, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  Compartment* second = *l.GetCompartmentByListID(1);
  // The front is (2, 0, 0). Erasing it returns the iterator that followed it, lowers
  // nrOfCompartments from 3 to 2, and drops it from its neighbour (1, 0, 0), which keeps one
  // record each way.
  auto next = l.eraseElement(l.compartments.begin());
  EXPECT_EQ(*next, second);
  EXPECT_EQ(l.nrOfCompartments, 2);
  // The erased (2, 0, 0) left its neighbour's records.
  EXPECT_EQ(At(l, 1, 0, 0)->connections.Count(), 1);
  EXPECT_EQ(At(l, 1, 0, 0)->reverseConnections.Count(), 1);
}

TEST(CompartmentList, ReduceListRemovesEveryCompartmentWithoutStructure)
{
  auto cube = CubeWith(4, 4, 1, {{0, 0, 0}, {1, 1, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  // The cube is emptied after the list is built, so no compartment has structure left;
  // reduceList(0.5) removes every one and still returns 0.
  cube->SetAll(0.0f);
  EXPECT_EQ(l.reduceList(0.5), 0);
  EXPECT_TRUE(l.compartments.empty());
  EXPECT_EQ(l.nrOfCompartments, 0);
}

TEST(CompartmentList, DeleteNonConnectedKeepsAnUnreachedTerminationWithOneWarning)
{
  auto cube = CubeWith(8, 1, 1, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  // Only (1, 0, 0) gets a distance; deleteNonConnected removes the still Unreached ones except (5,
  // 0, 0), which carries ENDPOINT, is kept and causes the single warning.
  At(l, 1, 0, 0)->distance = 10; // reached; the rest stay unreached
  At(l, 5, 0, 0)->flags |= ENDPOINT;
  testing::internal::CaptureStdout();
  EXPECT_EQ(l.deleteNonConnected(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning try to delete Endpoint Compartment!!!!\n");
  ASSERT_EQ(l.compartments.size(), 2u);
  EXPECT_EQ(l.nrOfCompartments, 2);
  EXPECT_NE(At(l, 1, 0, 0), nullptr);
  EXPECT_NE(At(l, 5, 0, 0), nullptr);
}

TEST(CompartmentListFault, BulkRemovalsKeepTheBodyAndEveryCompartmentOtherListsReferTo)
{
  // Each removal would otherwise leave bodyCompartment, ButtonCompList,
  // LinkCompList or a shell list naming a destroyed compartment.
  auto cube = CubeWith(10, 1, 1, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}});
  // Pass 0 removes through reduceList on an emptied cube, pass 1 through deleteNonConnected on
  // unreached compartments; each pass builds a new level from the cube.
  for (int removal = 0; removal < 2; ++removal)
  {
    auto m = FinestOver(cube.get());
    CompartmentList& l = *m->levels.back();
    std::ostringstream sink;
    // std::cout writes into a sink while the body is set and is restored straight after, so that
    // output is dropped.
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    m->SetBodyDirectFromFinestList(Position(0, 0, 0));
    std::cout.rdbuf(old);
    Compartment* body = l.bodyCompartment;
    body->distance = Compartment::Unreached; // as before any transform
    l.ButtonCompList.push_back(At(l, 2, 0, 0));
    l.LinkCompList.push_back(At(l, 4, 0, 0));
    l.shellLists.resize(1);
    l.shellLists[0].push_back(At(l, 6, 0, 0));
    if (removal == 0)
    {
      cube->SetAll(0.0f); // nothing has structure on its surface
      l.reduceList(0.5);
    }
    else
      l.deleteNonConnected();
    // Of the five compartments only (8, 0, 0) is referred to by nothing, so only it goes. The body
    // ends up at the back of the list, and the multi-list's bodyCompartment still names it.
    EXPECT_EQ(l.compartments.size(), 4u) << removal;
    EXPECT_EQ(l.nrOfCompartments, 4) << removal;
    EXPECT_EQ(l.compartments.back(), body) << removal;
    EXPECT_EQ(m->bodyCompartment, body);
    EXPECT_EQ(At(l, 8, 0, 0), nullptr) << removal;
    for (auto x : {2, 4, 6})
      EXPECT_NE(At(l, x, 0, 0), nullptr) << removal << " " << x;
    // Pass 0 zeroed the cube, so the five voxels are set to 1 again before pass 1 builds its
    // level.
    for (const Voxel& v : std::vector<Voxel>{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}})
      (*cube)(v.x, v.y, v.z) = 1.0f;
    (*cube)(8, 0, 0) = 1.0f;
  }
}

TEST(CompartmentList, PrintingAnUnknownIdReports1)
{
  auto cube = CubeWith(2, 1, 1, {{0, 0, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  testing::internal::CaptureStdout();
  // An id no compartment has prints the message with the id straight after "id" and returns 1; a
  // present id returns 0 and prints a block that opens with the header line.
  EXPECT_EQ(l.PrintCompartmentWithId(-5), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not find any compartment with id-5\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(l.PrintCompartmentWithId(l.compartments.front()->id), 0);
  EXPECT_EQ(Lines(testing::internal::GetCapturedStdout()).front(), "----Compartment----");
}

TEST(CompartmentList, DumpShowsIdCountAndFirstCompartment)
{
  auto cube = MakeCube(1, 1, 1);
  CompartmentList empty(cube.get(), 1);
  std::ostringstream out;
  out << empty;
  // For an empty list the "First Element:" line is followed directly by the closing row of stars.
  EXPECT_EQ(out.str(), "*****CompartmentList*****\nID:" + std::to_string(empty.id) +
                           "\nNr of compartments:0\nFirst Element:\n*************************\n");
}

TEST(NeighbourWiring, SetNeigbours27RefusesAListThatIsAlreadyFullyWired)
{
  auto cube = CubeWith(3, 3, 1, {{0, 0, 0}, {1, 1, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  // The snapshot lets the test show that the refused calls change nothing.
  const auto before = View(l.compartments);
  testing::internal::CaptureStdout();
  // The finest level is already wired for 26 neighbours, so the list refuses with 1 and a message,
  // while the multi-list's SetNeigbour27 returns 0 and its output is captured and discarded.
  EXPECT_EQ(l.SetNeigbours27(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "List is already a 26 neigborhood list\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(m->SetNeigbour27(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(View(l.compartments), before);
}

TEST(NeighbourWiring, OctreeLevelGetsEdgeAndCornerNeighboursOnce)
{
  auto cube = MakeCube(4, 4, 4);
  MultiCompartmentList m(cube.get());
  ASSERT_EQ(m.createNextLevel(), 0);
  CompartmentList& l = *m.levels.back();
  EXPECT_EQ(l.neigbourhoodType, 6);
  // son0 and son7 are connections 0 and 7 of the front list's first compartment; they lie on the
  // new level, since rewiring it changes son0. Before that, son0 reaches that compartment's
  // connection 1 through kind 18 but has nothing of kind 32.
  Compartment* son0 = m.levels.front()->compartments.front()->GetConnection(0);
  Compartment* son7 = m.levels.front()->compartments.front()->GetConnection(7);
  EXPECT_EQ(son0->GetConnection(18), m.levels.front()->compartments.front()->GetConnection(1));
  EXPECT_EQ(son0->GetConnection(32), nullptr);
  EXPECT_EQ(l.SetNeigbours27(), 0);
  EXPECT_EQ(l.neigbourhoodType, 26);
  // Corner kind 32 = bottom (34), back (20), right (18) in octree terms.
  EXPECT_EQ(son0->GetConnection(32), son7);
  testing::internal::CaptureStdout();
  // A second call on the now fully wired level is refused the same way.
  EXPECT_EQ(l.SetNeigbours27(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "List is already a 26 neigborhood list\n");
}

// Finest compartments read their records through the voxel grid; a
// compartment's missing neighbours of each neighbourhood, counted by asking
// each kind, give its boundary flag and neighbour count (holes and the
// image's borders leave kinds out).
TEST(NeighbourWiring, BoundaryMarkingOnGriddedRecordsCountsTheKindsNoRecordHas)
{
  std::vector<Voxel> voxels;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 4; ++z)
        if ((x * 7 + y * 3 + z * 5) % 11 != 0)
          voxels.push_back({x, y, z});
  auto cube = CubeWith(5, 5, 4, voxels);
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  int gridded = 0;
  for (Compartment* c : l.compartments)
    gridded += c->connections.GridOfRecords() != VoxelGrid::NoGrid;
  // At least one compartment must keep its records in a voxel grid, or the gridded path would not
  // be exercised.
  ASSERT_GT(gridded, 0);
  struct Case
  {
    short n;
    std::vector<int> kinds;
  };
  const auto& f = ConnectionKinds::FaceKinds;
  const auto& e = ConnectionKinds::EdgeKinds;
  const auto& k = ConnectionKinds::CornerKinds;
  std::vector<int> faces(std::begin(f), std::end(f));
  std::vector<int> withEdges = faces;
  withEdges.insert(withEdges.end(), std::begin(e), std::end(e));
  std::vector<int> all = withEdges;
  all.insert(all.end(), std::begin(k), std::end(k));
  for (const Case& c : {Case{6, faces}, Case{18, withEdges}, Case{26, all}})
    for (Compartment* comp : l.compartments)
    {
      int missing = 0;
      for (int kind : c.kinds)
        missing += !comp->connections.HasNewestOfKind(static_cast<short>(kind));
      // Odd ids are flagged in advance, so the check shows the marking both clears the flag where
      // no kind is missing and sets it where one is.
      comp->flags |= BOUNDARYCOMP * (comp->id % 2);
      EXPECT_EQ(comp->AmIABoundaryComp(c.n), 0);
      // The neighbour count is the neighbourhood size less the kinds without a record; for n = 6,
      // a compartment missing three face kinds gets 3.
      EXPECT_EQ(comp->nrOfNeighbours, c.n - missing) << comp->id << " n " << c.n;
      EXPECT_EQ((comp->flags & BOUNDARYCOMP) != 0, missing > 0) << comp->id << " n " << c.n;
    }
}

TEST(NeighbourWiring, BoundaryMarkingPrintsItsLineAlsoForAnEmptyList)
{
  auto cube = CubeWith(3, 1, 1, {{0, 0, 0}, {1, 0, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  testing::internal::CaptureStdout();
  // Without an argument only the plain line is printed; with 26 the line names the neighbourhood
  // type. Both calls return 0.
  EXPECT_EQ(l.MarkBoundaryCompartments(), 0);
  EXPECT_EQ(l.MarkBoundaryCompartments(26), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Mark boundary compartments\nMark boundary compartments with neigbourhoodType:26\n");
  for (Compartment* c : l.compartments)
  {
    EXPECT_TRUE(c->flags & BOUNDARYCOMP);
    // Each of the two compartments in the 3 × 1 × 1 row has one neighbour and so is a boundary
    // compartment.
    EXPECT_EQ(c->nrOfNeighbours, 1);
  }
  CompartmentList empty(cube.get(), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(empty.MarkBoundaryCompartments(), 0);
  // An empty list still prints the line and returns 0.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mark boundary compartments\n");
}
