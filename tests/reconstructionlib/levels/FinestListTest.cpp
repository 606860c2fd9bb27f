/*
 * Tests that building the finest level from a voxel cube makes one compartment per foreground
 * voxel and links each one to its up-to-26 neighbours by connection kind, with matching reverse
 * links. The tests also check list order, ids, level numbers and the printed progress. Most tests
 * fill a cube with CubeWith or MakeCube, call FinestOver, and read the last entry of levels as the
 * finest level; At then finds a compartment by its start voxel. Other tests compare the
 * slice-window builder with PlainFinestList and with the row-list variant, place a body on the
 * finest level, and force allocation failures in death-test child processes under a limited
 * address space.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <sys/mman.h>

#include "tests/foundation/TestSupport.h"
#include "tests/reconstructionlib/ListFixtures.h"

using namespace listfixtures;

namespace
{
// Linear search by start voxel; start is indexed from 1, so x is start[1]. Returns nullptr when no
// compartment starts there, which is why tests ASSERT_NE before dereferencing.
Compartment* At(const std::list<Compartment*>& level, int x, int y, int z)
{
  for (Compartment* c : level)
    if (c->start[1] == x && c->start[2] == y && c->start[3] == z)
      return c;
  return nullptr;
}
} // namespace

// The voxels differ by one on every axis, so they touch only at a corner. a must reach b through
// kind 11 and b must reach a through kind 31, each with exactly one forward and one reverse link.
TEST(FinestList, TwoDiagonalVoxelsAreJoinedByKinds11And31)
{
  auto cube = CubeWith(2, 2, 2, {{0, 0, 0}, {1, 1, 1}});
  auto m = FinestOver(cube.get());
  const auto& level = m->levels.back()->compartments;
  Compartment* a = At(level, 0, 0, 0);
  Compartment* b = At(level, 1, 1, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->connections.Count(), 1);
  EXPECT_EQ(a->connections.KindAt(0), 11);
  EXPECT_EQ(a->connections.PartnerAt(0), b);
  ASSERT_EQ(b->connections.Count(), 1);
  EXPECT_EQ(b->connections.KindAt(0), 31);
  EXPECT_EQ(b->connections.PartnerAt(0), a);
  EXPECT_EQ(a->reverseConnections.Count(), 1);
  EXPECT_EQ(b->reverseConnections.Count(), 1);
}

// The block fills 1..3 inside a 5x5x5 cube, which leaves a background margin around it. The centre
// (2,2,2) has all 26 neighbours. Each corner has 7, the other voxels of its 2x2x2 corner sub-block
// (8 - 1).
TEST(FinestList, BlockOfThreeCubedWiresCentreWith26AndCornerWith7)
{
  std::vector<Voxel> block;
  for (int z = 1; z <= 3; ++z)
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 3; ++x)
        block.push_back({x, y, z});
  auto cube = CubeWith(5, 5, 5, block);
  auto m = FinestOver(cube.get());
  const auto& level = m->levels.back()->compartments;
  ASSERT_EQ(level.size(), 27u);
  Compartment* centre = At(level, 2, 2, 2);
  EXPECT_EQ(centre->connections.Count(), 26);
  EXPECT_EQ(centre->reverseConnections.Count(), 26);
  // Kinds 9 to 34 are 26 values, one per neighbour offset; GetConnection(kind) must return the
  // compartment found at OffsetOfKind(kind) from the centre.
  for (int kind = 9; kind <= 34; ++kind)
  {
    const auto& o = ConnectionKinds::OffsetOfKind(kind);
    EXPECT_EQ(centre->GetConnection(kind), At(level, 2 + o.dx, 2 + o.dy, 2 + o.dz)) << kind;
  }
  for (const Voxel& corner : std::vector<Voxel>{{1, 1, 1}, {3, 3, 3}, {1, 3, 1}, {3, 1, 3}})
  {
    Compartment* c = At(level, corner.x, corner.y, corner.z);
    EXPECT_EQ(c->connections.Count(), 7);
    EXPECT_EQ(c->reverseConnections.Count(), 7);
  }
  EXPECT_EQ(m->levels.back()->neigbourhoodType, 26);
}

TEST(FinestList, VoxelsAtOppositeBordersAreNotWrappedAround)
{
  // Next to each other in the flat voxel index, not in space: (5, 0, 0) and
  // (0, 1, 0) across the x border, (3, 2, 0) and (3, 0, 1) across the y border.
  auto cube = CubeWith(6, 3, 3, {{5, 0, 0}, {0, 1, 0}, {3, 2, 0}, {3, 0, 1}});
  auto m = FinestOver(cube.get());
  // None of the four voxels are spatial neighbours, so every compartment must end with zero links
  // in both directions.
  for (Compartment* c : m->levels.back()->compartments)
  {
    EXPECT_EQ(c->connections.Count(), 0) << c->start[1] << "," << c->start[2];
    EXPECT_EQ(c->reverseConnections.Count(), 0);
  }
}

// The scan runs x fastest, then y, then z, so the flat index is x + 6*(y + 2*z): (5,0,0)=5,
// (2,1,0)=8, (0,0,1)=12. Ids are given in that order (0, 1, 2), while the list front is the last
// voxel scanned. The new level is numbered 2, one above the root level.
TEST(FinestList, ListStartsWithTheLastScannedVoxelAndIdsFollowTheScan)
{
  auto cube = CubeWith(6, 2, 2, {{5, 0, 0}, {0, 0, 1}, {2, 1, 0}});
  auto m = FinestOver(cube.get());
  const auto view = View(m->levels.back()->compartments);
  ASSERT_EQ(view.size(), 3u);
  // Scan order: (5,0,0), (2,1,0), (0,0,1); the list holds it reversed.
  EXPECT_EQ(std::make_tuple(view[0].x, view[0].y, view[0].z, view[0].id), std::make_tuple(0, 0, 1, 2));
  EXPECT_EQ(std::make_tuple(view[1].x, view[1].y, view[1].z, view[1].id), std::make_tuple(2, 1, 0, 1));
  EXPECT_EQ(std::make_tuple(view[2].x, view[2].y, view[2].z, view[2].id), std::make_tuple(5, 0, 0, 0));
  EXPECT_EQ(m->levels.back()->nrOfCompartments, 3);
  EXPECT_EQ(m->maxlevel, 2);
  EXPECT_EQ(m->level, 2);
  EXPECT_EQ(m->levels.back()->compartments.front()->level, 2);
}

// The cases cover axes of length 1, long x rows up to 97 and densities from 2% to 100%. Speckle
// makes foreground from the coordinates and percent, and the same predicate fills the cube and
// drives PlainFinestList. So both builders see identical input and must give equal views:
// position, id and links of every compartment in list order.
TEST(FinestList, SliceWindowGivesTheLevelOfThePlainTwoPassMethod)
{
  struct Case
  {
    int nx, ny, nz, percent;
  };
  for (const Case& k : {Case{9, 8, 7, 55}, Case{5, 6, 1, 70}, Case{1, 1, 9, 80}, Case{7, 1, 2, 90},
                        Case{6, 5, 4, 100}, Case{21, 6, 5, 30}, Case{75, 4, 3, 4},
                        Case{64, 3, 3, 10}, Case{97, 2, 2, 2}})
  {
    auto cube = MakeCube(k.nx, k.ny, k.nz);
    auto fg = [&](int x, int y, int z) { return Speckle(x, y, z, k.percent); };
    for (int z = 0; z < k.nz; ++z)
      for (int y = 0; y < k.ny; ++y)
        for (int x = 0; x < k.nx; ++x)
          (*cube)(x, y, z) = fg(x, y, z) ? 1.0f : 0.0f;
    std::unique_ptr<CompartmentList> plain(PlainFinestList(cube.get(), k.nx, k.ny, k.nz, fg, 2));
    auto m = FinestOver(cube.get());
    EXPECT_EQ(View(m->levels.back()->compartments), View(plain->compartments))
        << k.nx << "x" << k.ny << "x" << k.nz;
  }
}

// 0.1f widened to double lies just above 0.1, and its lower float neighbour lies below. Only voxel
// 0 may become a compartment, which pins the cut between these two values when compared as
// doubles.
TEST(FinestList, ForegroundTestWidensTheFloatToDouble)
{
  auto cube = MakeCube(2, 1, 1);
  (*cube)(0, 0, 0) = 0.1f;                              // 0.10000000149 as a double
  (*cube)(1, 0, 0) = std::nextafter(0.1f, 0.0f);        // about 0.099999994
  auto m = FinestOver(cube.get());
  ASSERT_EQ(m->levels.back()->compartments.size(), 1u);
  EXPECT_EQ(m->levels.back()->compartments.front()->start[1], 0);
}

TEST(FinestList, CubePathPrintsCountBeforeNeighboursAndOnePercentageLinePerSlice)
{
  auto cube = CubeWith(3, 3, 4, {{0, 0, 0}, {1, 1, 3}});
  MultiCompartmentList m(cube.get());
  testing::internal::CaptureStdout();
  EXPECT_EQ(m.createFinestCompartmentListFromScratch(), 0);
  const auto lines = Lines(testing::internal::GetCapturedStdout());
  ASSERT_GE(lines.size(), 9u);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 7);
  EXPECT_EQ(head, (std::vector<std::string>{"Create compartments", "Created: 2 compartments",
                                            "Set neigbours", "Percentage=0", "Percentage=25",
                                            "Percentage=50", "Percentage=75"}));
  EXPECT_EQ(lines[7], "*****CompartmentList*****");
  EXPECT_EQ(lines.back(), "Finished Set neigbours");
}

// Both builders run over the same 60% speckle cube. The row-list variant must print exactly four
// lines, with "Set Up Neigbourhood" third, and record a 26-neighbourhood.
TEST(FinestList, RowListVariantMakesTheSameCompartmentsAndConnections)
{
  auto cube = MakeCube(6, 5, 4);
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        (*cube)(x, y, z) = Speckle(x, y, z, 60) ? 1.0f : 0.0f;
  auto table = FinestOver(cube.get());
  MultiCompartmentList rows(cube.get());
  testing::internal::CaptureStdout();
  EXPECT_EQ(rows.createFinestCompartmentListFromScratchUsingLists(), 0);
  const auto lines = Lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Set Up Neigbourhood");
  EXPECT_EQ(lines[3], "Finished Set neigbours");
  EXPECT_EQ(rows.levels.back()->neigbourhoodType, 26);
  // Same records; only their order differs (wired in list order).
  auto a = View(table->levels.back()->compartments);
  auto b = View(rows.levels.back()->compartments);
  ASSERT_EQ(a.size(), b.size());
  // Records are compared index by index, so the compartment order must match; only the forward and
  // reverse lists are sorted first, since their order follows the wiring order.
  for (size_t i = 0; i < a.size(); ++i)
  {
    std::sort(a[i].forward.begin(), a[i].forward.end());
    std::sort(b[i].forward.begin(), b[i].forward.end());
    std::sort(a[i].reverse.begin(), a[i].reverse.end());
    std::sort(b[i].reverse.begin(), b[i].reverse.end());
    EXPECT_EQ(a[i], b[i]);
  }
}

// The cube has a size but no values were ever written. Both builders must return 0 and still
// append a finest level, which stays empty. SCOPED_TRACE names the variant in any failure.
TEST(FinestList, CubeWithoutValuesHasNoForegroundInsteadOfBeingReadThroughNull)
{
  DataCube cube(3);
  cube.SetCubeSizeAndSpaceing(Position(4, 3, 2), fixtures::Doubles(1.0, 1.0, 1.0));
  for (bool rows : {false, true})
  {
    SCOPED_TRACE(rows ? "row lists" : "slice window");
    MultiCompartmentList m(&cube);
    testing::internal::CaptureStdout();
    const int result = rows ? m.createFinestCompartmentListFromScratchUsingLists()
                            : m.createFinestCompartmentListFromScratch();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    ASSERT_EQ(m.levels.size(), 2u);
    EXPECT_TRUE(m.levels.back()->compartments.empty());
  }
}

// A 3x2x2 cube has 12 voxels in flat order i = x + 3*(y + 2*z), and the loop inverts that with
// i%3, (i/3)%2 and i/6. The table therefore holds a compartment for every voxel, and only the cube
// bounds and the kind range can make a lookup return nullptr.
TEST(FinestList, TableLookupsStayInsideTheCube)
{
  auto cube = MakeCube(3, 2, 2);
  MultiCompartmentList m(cube.get());
  std::vector<Compartment*> table(12);
  Vector<int> one(3);
  one[1] = one[2] = one[3] = 1;
  // owned frees the compartments when the test ends; table holds the same pointers in flat voxel
  // order.
  std::vector<std::unique_ptr<Compartment>> owned;
  for (int i = 0; i < 12; ++i)
  {
    owned.emplace_back(new Compartment(cube.get(), 2, Position(i % 3, (i / 3) % 2, i / 6), one,
                                       nullptr, -1));
    table[i] = owned.back().get();
  }
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 0, 0, 0, 21), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 2, 0, 0, 18), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 2, 0, 0, 19), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 0, 0, 1, 17), nullptr);
  // Kinds 8 and 35 lie just outside the 9..34 range of neighbour kinds, and both must give
  // nullptr.
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 0, 0, 8), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 0, 0, 35), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 0, 0, 16), nullptr); // (2, -1, 1)
  // (2,0,1) has the flat index 2 + 3*(0 + 2*1) = 8.
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 1, 0, 16), table[8]); // (2, 0, 1)
  // The offset (2,1,1) from (0,0,0) reaches the far corner, flat index 2 + 3*(1 + 2*1) = 11.
  EXPECT_EQ(m.DirektAcessCompartment(table.data(), 0, 0, 0, 2, 1, 1), table[11]);
}

// (2,2,3) is foreground. The body must be set on both the multi-list and the finest level and
// flagged BODY. The search first prints its header, then one line per axis index with its
// coordinate, then a blank line, then the found compartment.
TEST(BodyPlacement, MarksTheVoxelCompartmentAndSetsBothBodyFields)
{
  auto cube = CubeWith(4, 4, 4, {{1, 2, 3}, {2, 2, 3}});
  auto m = FinestOver(cube.get());
  testing::internal::CaptureStdout();
  EXPECT_EQ(m->SetBodyDirectFromFinestList(Position(2, 2, 3)), 0);
  const auto lines = Lines(testing::internal::GetCapturedStdout());
  Compartment* body = At(m->levels.back()->compartments, 2, 2, 3);
  EXPECT_EQ(m->bodyCompartment, body);
  EXPECT_EQ(m->levels.back()->bodyCompartment, body);
  EXPECT_TRUE(body->flags & BODY);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Search for finest compartment surrounding body at : ");
  EXPECT_EQ(lines[1], "1:2");
  EXPECT_EQ(lines[3], "3:3");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Found compartment surrounding1:2");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Body Compartment:"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "----Compartment----"), lines.end());
}

// Each failure must return 11002, leave bodyCompartment null and flag no compartment on any level.
// The third case shows that SetBody's descent fails even on a foreground voxel once the finest
// level was built from scratch, reporting maxlevel 2.
TEST(BodyPlacement, FailuresReturn11002AndMarkNothing)
{
  auto cube = CubeWith(4, 4, 4, {{1, 2, 3}});
  struct Case
  {
    const char* what;
    bool finest;      // build the voxel level first
    bool octree;      // SetBody instead of SetBodyDirectFromFinestList
    Vector<int> position;
    // nullptr means the case does not check stdout.
    const char* stdoutLine;
    const char* stderrText;
  };
  const Case cases[] = {
      {"background voxel", true, false, Position(2, 2, 3),
       "Did not find any compartments surrounding this position", "Cant find Origin!!!\n"},
      {"only the root level", false, false, Position(2, 2, 3), nullptr,
       "Does not belong to maxlevel=1\nLevel of Comp is:0\n"},
      {"octree descent on a level from scratch", true, true, Position(1, 2, 3), nullptr,
       "Does not belong to maxlevel=2\nLevel of Comp is:0\n"},
  };
  for (const Case& k : cases)
  {
    std::unique_ptr<MultiCompartmentList> m =
        k.finest ? FinestOver(cube.get()) : std::make_unique<MultiCompartmentList>(cube.get());
    // Both streams are captured before the call and read after it, so each case's messages are
    // matched on their own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = k.octree ? m->SetBody(k.position) : m->SetBodyDirectFromFinestList(k.position);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto out = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(result, 11002) << k.what;
    EXPECT_EQ(err, k.stderrText) << k.what;
    if (k.stdoutLine != nullptr)
    {
      EXPECT_NE(std::find(out.begin(), out.end(), k.stdoutLine), out.end()) << k.what;
    }
    EXPECT_EQ(m->bodyCompartment, nullptr) << k.what;
    for (CompartmentList* l : m->levels)
      for (Compartment* c : l->compartments)
        EXPECT_FALSE(c->flags & BODY) << k.what;
  }
}

// An all-background cube still gets its finest level, which stays empty, and a body search then
// fails as it does on a background voxel.
TEST(BodyPlacement, EmptyCubeGivesEmptyLevelAndNoBody)
{
  auto cube = MakeCube(3, 3, 3);
  auto m = FinestOver(cube.get());
  EXPECT_EQ(m->levels.size(), 2u);
  EXPECT_TRUE(m->levels.back()->compartments.empty());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(m->SetBodyDirectFromFinestList(Position(1, 1, 1)), 11002);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cant find Origin!!!\n");
  const auto out = Lines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(out.back(), "Did not find any compartments surrounding this position");
}

TEST(FinestListFault, VoxelTableSizeBeyond32BitsFailsCleanlyAndKeepsTheLevels)
{
  SKIP_UNDER_ADDRESS_SANITIZER("a 1 TiB std::vector ends the process instead of throwing");
  // 2^20 x 2^20 voxels per slice: the index overflows 32 bits and the table
  // cannot be allocated; no voxel is read (the cube has no values).
  DataCube cube(3);
  // Vector is indexed from 1 here, as Position's components are.
  Vector<double> spacing(3);
  spacing[1] = spacing[2] = spacing[3] = 1.0;
  cube.SetCubeSizeAndSpaceing(Position(1 << 20, 1 << 20, 2), spacing);
  MultiCompartmentList m(&cube);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The failure must return 1 with the malloc message. The level count, maxlevel and level must
  // stay at 1, so no half-added level remains.
  EXPECT_EQ(m.createFinestCompartmentListFromScratch(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "multicompartmentlist: create from scratch : Can not malloc quit!\n");
  EXPECT_EQ(m.levels.size(), 1u);
  EXPECT_EQ(m.maxlevel, 1);
  EXPECT_EQ(m.level, 1);
}

TEST(FinestListFault, FailedCompartmentAllocationRemovesTheHalfBuiltLevel)
{
  SKIP_UNDER_ADDRESS_SANITIZER("a failed new ends the process instead of throwing");
  // The child runs this test alone in a fresh process: the heap and the
  // compartment pool that earlier tests of this process leave would give it
  // the room it must not find.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Isolated voxels (every second one on each axis): 64000 compartments
  // without connections, far more than the memory left allows.
  auto cube = MakeCube(80, 80, 80);
  for (int z = 0; z < 80; z += 2)
    for (int y = 0; y < 80; y += 2)
      for (int x = 0; x < 80; x += 2)
        (*cube)(x, y, z) = 1.0f;
  // The child silences cout and allows only 4 MiB more address space. It exits with 0 only if the
  // build returns 1 and the multi-list is back to the root level with its one compartment; the
  // parent also matches the malloc message on stderr.
  EXPECT_EXIT(
      {
        MultiCompartmentList m(cube.get());
        std::cout.setstate(std::ios::failbit);
        LimitAddressSpaceToCurrentPlus(4L << 20);
        const int result = m.createFinestCompartmentListFromScratch();
        const bool restored = m.levels.size() == 1 && m.maxlevel == 1 && m.level == 1 &&
                              m.levels.back()->compartments.size() == 1;
        std::exit(result == 1 && restored ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "multicompartmentlist: create from scratch : Can not malloc quit!");
}

TEST(FinestListWithoutGrid, LevelIsWiredAsThePlainMethodWiresItWhenTheVoxelGridFindsNoRoom)
{
  SKIP_UNDER_ADDRESS_SANITIZER("the address space limit ends the sanitized process");
  // The child runs this test alone in a fresh process: the heap and the
  // compartment pool that earlier tests of this process leave would give it
  // the room it must not find.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A tall cube whose voxel grid (0.16 bytes per voxel: 5.2 MB) finds no room
  // under the limit, while the slice table and the few compartments do: the
  // level is then built without a grid, and must still be the plain one.
  const int nx = 64, ny = 64, nz = 8192, filled = 5;
  auto cube = MakeCube(nx, ny, nz);
  auto fg = [&](int x, int y, int z) { return z < filled && Speckle(x, y, z, 40); };
  for (int z = 0; z < filled; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        (*cube)(x, y, z) = fg(x, y, z) ? 1.0f : 0.0f;
  // The reference covers only the filled slices, because all slices from z = 5 up are background
  // and add no compartments.
  std::unique_ptr<CompartmentList> plain(PlainFinestList(cube.get(), nx, ny, filled, fg, 2));
  const auto expected = View(plain->compartments);
  // The child exits 0 only if the build succeeded without a voxel grid and matches the reference.
  // It also prints the three results to stderr, where EXPECT_EXIT matches them, so a failure shows
  // which one broke.
  EXPECT_EXIT(
      {
        MultiCompartmentList m(cube.get());
        std::cout.setstate(std::ios::failbit);
        // Room for the comparison, given back once the level is built.
        const std::size_t spareBytes = 64u << 20;
        void* spare = mmap(nullptr, spareBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        LimitAddressSpaceToCurrentPlus(3L << 20);
        const int result = m.createFinestCompartmentListFromScratch();
        munmap(spare, spareBytes);
        const bool withoutGrid = m.levels.back()->voxelGrid == VoxelGrid::NoGrid;
        const bool same = View(m.levels.back()->compartments) == expected;
        std::cerr << "result " << result << " without grid " << withoutGrid << " same " << same;
        std::exit(result == 0 && withoutGrid && same ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "result 0 without grid 1 same 1");
}
