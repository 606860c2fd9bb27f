#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <queue>

#include "reconstructionlib/levels/DistanceRelaxation.h"
#include "tests/reconstructionlib/levels/DistanceFixtures.h"

using namespace listfixtures;
using namespace distancefixtures;

namespace
{
int ChamferClosedForm(int dx, int dy, int dz)
{
  int v[3] = {std::abs(dx), std::abs(dy), std::abs(dz)};
  std::sort(v, v + 3, std::greater<int>());
  return 10 * (v[0] - v[1]) + 14 * (v[1] - v[2]) + 17 * v[2];
}

// Shortest chamfer paths over the compartment graph from the body.
std::map<const Compartment*, int> Dijkstra(Compartment* body)
{
  std::map<const Compartment*, int> best{{body, 0}};
  using Entry = std::pair<int, Compartment*>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  queue.push({0, body});
  while (!queue.empty())
  {
    auto [d, c] = queue.top();
    queue.pop();
    if (d > best[c])
      continue;
    for (int kind = 9; kind <= 34; ++kind)
    {
      Compartment* n = c->GetConnection(kind);
      if (n == nullptr)
        continue;
      const int nd = d + Weight(kind);
      auto it = best.find(n);
      if (it == best.end() || nd < it->second)
      {
        best[n] = nd;
        queue.push({nd, n});
      }
    }
  }
  return best;
}

// The worklist relaxation as a linked list: improved neighbours go in front,
// each sweep runs from the front to the end, until the worklist is empty.
void ReferenceRelaxation(std::list<Compartment*>& all, Compartment* body, bool unitSteps)
{
  auto step = [&](int kind) { return unitSteps ? 1 : Weight(kind); };
  std::list<Compartment*> work{body};
  body->distance = 0;
  while (!work.empty())
  {
    // Entries standing before `at` were inserted during this sweep.
    for (auto at = work.begin(); at != work.end();)
    {
      Compartment* c = *at;
      const int d = c->distance;
      for (int kind = 9; kind <= 34; ++kind)
      {
        Compartment* n = c->GetConnection(kind);
        if (n != nullptr && d + step(kind) < n->distance)
        {
          n->distance = d + step(kind);
          work.push_front(n);
        }
      }
      at = work.erase(at);
    }
  }
  for (Compartment* c : all)
    if (c->distance == Compartment::Unreached)
      c->flags |= NOTCONNECTED;
}
} // namespace

TEST(DistanceTransforms, ChamferDistanceOfFreeBlockIsClosedForm)
{
  auto cube = MakeCube(9, 7, 6);
  cube->SetAll(1.0f);
  auto m = Level(cube.get(), 3, 2, 1);
  CompartmentList& l = *m->levels.back();
  ASSERT_EQ(l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 0);
  for (Compartment* c : l.compartments)
  {
    EXPECT_EQ(c->distance, ChamferClosedForm(c->start[1] - 3, c->start[2] - 2, c->start[3] - 1));
    EXPECT_FALSE(c->flags & NOTCONNECTED);
  }
}

TEST(DistanceTransforms, UnitStepTransformsGiveChebyshevAndManhattanDistancesOnABlock)
{
  auto cube = MakeCube(6, 5, 4);
  cube->SetAll(1.0f);
  auto m = Level(cube.get(), 1, 3, 2);
  CompartmentList& l = *m->levels.back();
  ASSERT_EQ(l.CalcualteAndSetDistancesFromBodyCompartment27(), 0);
  for (Compartment* c : l.compartments)
    EXPECT_EQ(c->distance, std::max({std::abs(c->start[1] - 1), std::abs(c->start[2] - 3),
                                     std::abs(c->start[3] - 2)}));
  l.ResetDistancesFromBody();
  ASSERT_EQ(l.CalcualteAndSetDistancesFromBodyCompartment(), 0);
  for (Compartment* c : l.compartments)
    EXPECT_EQ(c->distance,
              std::abs(c->start[1] - 1) + std::abs(c->start[2] - 3) + std::abs(c->start[3] - 2));
}

TEST(DistanceTransforms, ChamferDistanceInAMazeIsTheShortestPath)
{
  auto cube = MakeCube(14, 13, 9);
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 14; ++x)
        (*cube)(x, y, z) = Speckle(x, y, z, 45) || (x == 0 && y == 0 && z == 0) ? 1.0f : 0.0f;
  auto m = Level(cube.get(), 0, 0, 0);
  CompartmentList& l = *m->levels.back();
  ASSERT_EQ(l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 0);
  const auto best = Dijkstra(l.bodyCompartment);
  int reached = 0, detached = 0;
  for (Compartment* c : l.compartments)
  {
    auto it = best.find(c);
    if (it == best.end())
    {
      ++detached;
      EXPECT_EQ(c->distance, Compartment::Unreached);
      EXPECT_TRUE(c->flags & NOTCONNECTED);
    }
    else
    {
      ++reached;
      EXPECT_EQ(c->distance, it->second);
      EXPECT_FALSE(c->flags & NOTCONNECTED);
    }
  }
  EXPECT_GT(reached, 100); // the fixture is a maze, not a handful of voxels
  EXPECT_GT(detached, 0);
}

TEST(DistanceTransforms, TransformsReproduceTheLinkedWorklist)
{
  auto chain = MakeCube(10002, 1, 1);
  chain->SetAll(1.0f);
  auto maze = MakeCube(14, 13, 9);
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 14; ++x)
        (*maze)(x, y, z) = Speckle(x, y, z, 60) || (x == 7 && y == 6 && z == 4) ? 1.0f : 0.0f;
  struct Case
  {
    DataCube* cube;
    Voxel body;
    bool unitSteps;
  };
  for (const Case& k : {Case{chain.get(), {0, 0, 0}, true}, Case{maze.get(), {7, 6, 4}, false},
                        Case{maze.get(), {7, 6, 4}, true}})
  {
    auto a = Level(k.cube, k.body.x, k.body.y, k.body.z);
    auto b = Level(k.cube, k.body.x, k.body.y, k.body.z);
    CompartmentList& la = *a->levels.back();
    CompartmentList& lb = *b->levels.back();
    if (k.unitSteps)
      la.CalcualteAndSetDistancesFromBodyCompartment27();
    else
      la.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
    ReferenceRelaxation(lb.compartments, lb.bodyCompartment, k.unitSteps);
    auto ia = la.compartments.begin();
    for (Compartment* c : lb.compartments)
    {
      EXPECT_EQ((*ia)->distance, c->distance);
      EXPECT_EQ((*ia)->flags, c->flags);
      ++ia;
    }
  }
}

TEST(DistanceTransformsFault, EveryTransformReachesTheFarEndOfALongChain)
{
  // The relaxation used to stop at distance 30000 and after 10000 sweeps: a
  // chain of 10002 voxels lost its far end to both limits.
  auto chain = MakeCube(10002, 1, 1);
  chain->SetAll(1.0f);
  struct Case
  {
    int (CompartmentList::*transform)();
    int step;
  };
  for (const Case& k : {Case{&CompartmentList::CalcualteAndSetDistancesFromBodyCompartment27, 1},
                        Case{&CompartmentList::CalcualteAndSetDistancesFromBodyCompartment, 1},
                        Case{&CompartmentList::
                                 CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction,
                             10}})
  {
    auto m = Level(chain.get(), 0, 0, 0);
    CompartmentList& l = *m->levels.back();
    EXPECT_EQ((l.*k.transform)(), 0);
    for (int x : {2999, 3000, 3001, 10000, 10001})
    {
      EXPECT_EQ(At(l, x, 0, 0)->distance, x * k.step);
      EXPECT_FALSE(At(l, x, 0, 0)->flags & NOTCONNECTED);
    }
  }
}

TEST(DistanceTransforms, DetachedPieceStaysUnreachedAndKeepsItsFlag)
{
  auto cube = CubeWith(6, 3, 3, {{0, 0, 0}, {1, 1, 0}, {4, 0, 0}, {5, 0, 0}});
  auto m = Level(cube.get(), 0, 0, 0);
  CompartmentList& l = *m->levels.back();
  l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  EXPECT_EQ(At(l, 1, 1, 0)->distance, 14);
  EXPECT_EQ(At(l, 4, 0, 0)->distance, Compartment::Unreached);
  EXPECT_TRUE(At(l, 4, 0, 0)->flags & NOTCONNECTED);
  EXPECT_TRUE(At(l, 5, 0, 0)->flags & NOTCONNECTED);
  // A second transform without a reset changes nothing and clears no flag.
  EXPECT_EQ(l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 0);
  EXPECT_EQ(At(l, 1, 1, 0)->distance, 14);
  EXPECT_TRUE(At(l, 4, 0, 0)->flags & NOTCONNECTED);
  EXPECT_FALSE(At(l, 0, 0, 0)->flags & NOTCONNECTED);
}

TEST(DistanceTransforms, WithoutBodyEveryTransformReturns1AndChangesNothing)
{
  auto cube = CubeWith(3, 1, 1, {{0, 0, 0}, {1, 0, 0}});
  auto m = FinestOver(cube.get());
  CompartmentList& l = *m->levels.back();
  l.compartments.front()->distance = 7;
  EXPECT_EQ(l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 1);
  EXPECT_EQ(l.CalcualteAndSetDistancesFromBodyCompartment27(), 1);
  EXPECT_EQ(l.CalcualteAndSetDistancesFromBodyCompartment(), 1);
  EXPECT_EQ(m->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 1);
  EXPECT_EQ(l.compartments.front()->distance, 7);
  EXPECT_EQ(l.compartments.back()->distance, Compartment::Unreached);
  EXPECT_FALSE(l.compartments.back()->flags & NOTCONNECTED);
}

TEST(DistanceTransforms, ChamferWeightsByKindAndMessageForOthers)
{
  auto cube = MakeCube(1, 1, 1);
  CompartmentList l(cube.get(), 1);
  for (int kind = 9; kind <= 34; ++kind)
    EXPECT_EQ(l.ChamferDistance101417(kind), Weight(kind)) << kind;
  for (int kind : {8, 35})
  {
    testing::internal::CaptureStdout();
    EXPECT_EQ(l.ChamferDistance101417(kind), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error, nothing known about kind:" + std::to_string(kind) + "\n");
  }
}

namespace
{
// A change to a freshly made level before the distances are relaxed; the
// same change is made to each build of the level.
using LevelChange = std::function<void(CompartmentList&)>;

// Every compartment the change made reachable or left in the list, in a
// fixed order: the list, then the compartments it took out but kept alive.
struct Relaxed
{
  std::unique_ptr<MultiCompartmentList> level;
  std::vector<Compartment*> kept;
  std::vector<int> Distances() const
  {
    std::vector<int> d;
    for (Compartment* c : level->levels.back()->compartments)
      d.push_back(c->distance);
    for (Compartment* c : kept)
      d.push_back(c->distance);
    return d;
  }
};

// Speckled foreground around the body at (7, 6, 4): some compartments are
// cut off from it.
std::unique_ptr<DataCube> SpeckledMaze()
{
  auto maze = MakeCube(15, 13, 9);
  for (int z = 0; z < 9; ++z)
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 15; ++x)
        (*maze)(x, y, z) = Speckle(x, y, z, 62) || (x == 7 && y == 6 && z == 4) ? 1.0f : 0.0f;
  return maze;
}

// Takes every n-th compartment out of the list without destroying it: it
// stays wired, so a relaxation still reaches it.
std::vector<Compartment*> TakeOut(CompartmentList& l, int n)
{
  std::vector<Compartment*> taken;
  int i = 0;
  for (auto it = l.compartments.begin(); it != l.compartments.end(); ++i)
    if (i % n == n - 1 && *it != l.bodyCompartment)
    {
      taken.push_back(*it);
      it = l.compartments.erase(it);
      --l.nrOfCompartments;
    }
    else
      ++it;
  return taken;
}
} // namespace

// Compartments destroyed or taken out of the list leave ranks the walk
// before the start does not read: those cases take the path that reads a
// rank when first met, the others the path without that check.
TEST(DistanceRelaxation, GridRanksBucketsAndTheLinkedWorklistGiveTheSameDistances)
{
  auto maze = SpeckledMaze();
  const ChamferWeights chamfer;
  const int unit[ConnectionKinds::NumberOfKinds] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
                                                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  const int faceKinds[6] = {17, 18, 20, 21, 25, 34};
  struct Case
  {
    const char* name;
    RelaxationSteps steps;
    LevelChange change;
  };
  const LevelChange none = [](CompartmentList&) {};
  const std::vector<Case> cases = {
      {"chamfer steps", {NeighbourKinds, 26, chamfer.weight}, none},
      {"unit steps to all 26", {NeighbourKinds, 26, unit}, none},
      {"unit steps to the faces", {faceKinds, 6, unit}, none},
      // Stale distances below and above the true ones: those below stay and
      // pass nothing on.
      {"distances left from before",
       {NeighbourKinds, 26, chamfer.weight},
       [](CompartmentList& l) {
         int i = 0;
         for (Compartment* c : l.compartments)
           if (++i % 3 == 0)
             c->distance = (i * 37) % 140;
       }},
      // Destroyed compartments leave ranks of the grid without a compartment.
      {"compartments destroyed",
       {NeighbourKinds, 26, chamfer.weight},
       [](CompartmentList& l) {
         int i = 0;
         for (auto it = l.compartments.begin(); it != l.compartments.end(); ++i)
           it = (i % 4 == 1 && *it != l.bodyCompartment) ? l.eraseElement(it) : std::next(it);
       }},
      // Records out of the grid's order make stores hold their partners.
      {"records that jump across the volume",
       {NeighbourKinds, 26, chamfer.weight},
       [](CompartmentList& l) {
         std::vector<Compartment*> all(l.compartments.begin(), l.compartments.end());
         for (std::size_t i = 0; i + 40 < all.size(); i += 23)
           all[i]->addToConnectionList(static_cast<short>(9 + i % 26), all[i + 40]);
       }},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    auto build = [&] {
      Relaxed r{Level(maze.get(), 7, 6, 4), {}};
      k.change(*r.level->levels.back());
      return r;
    };
    Relaxed reference = build(), buckets = build(), ranked = build(), portable = build(),
            wide = build();
    CompartmentList& lr = *reference.level->levels.back();
    // The plain worklist follows all 26 kinds: it runs only for the chamfer
    // and unit-26 steps; the face steps compare the two fast methods alone.
    const bool plain = k.steps.kindCount == 26;
    if (plain)
      ReferenceRelaxation(lr.compartments, lr.bodyCompartment, k.steps.weightOfKind == unit);
    RelaxDistances(buckets.level->levels.back()->bodyCompartment, k.steps);
    CompartmentList& lg = *ranked.level->levels.back();
    ASSERT_TRUE(RelaxDistancesOnGrid(lg.bodyCompartment, k.steps, lg.voxelGrid, lg.compartments));
    // Bits counted without the processor's instruction: the same ranks.
    CompartmentList& lp = *portable.level->levels.back();
    ASSERT_TRUE(RelaxDistancesOnGrid(lp.bodyCompartment, k.steps, lp.voxelGrid, lp.compartments,
                                     BitCounting::Portable));
    // Queued positions of 64 bits (as volumes too large for 32 need).
    CompartmentList& lw = *wide.level->levels.back();
    ASSERT_TRUE(RelaxDistancesOnGrid(lw.bodyCompartment, k.steps, lw.voxelGrid, lw.compartments,
                                     BitCounting::Fastest, QueuedPositions::Wide));
    if (plain)
    {
      EXPECT_EQ(buckets.Distances(), reference.Distances());
    }
    EXPECT_EQ(ranked.Distances(), buckets.Distances());
    EXPECT_EQ(portable.Distances(), buckets.Distances());
    EXPECT_EQ(wide.Distances(), buckets.Distances());
  }
}

// Distances held in 16 bits where all fit: the same as held in 32, with
// either way of counting bits. Unreached compartments keep Unreached;
// distances read or reached at or above 16 bits' largest are never cut.
TEST(DistanceRelaxation, DistancesHeldNarrowAndWideAgreeAlsoAtTheSixteenBitLimit)
{
  auto rod = MakeCube(40, 3, 3); // the farthest lies 39 steps from the body
  rod->SetAll(1.0f);
  auto split = MakeCube(40, 3, 3); // the rod cut in two: x > 20 is unreached
  split->SetAll(1.0f);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 3; ++y)
      (*split)(20, y, z) = 0.0f;
  auto maze = SpeckledMaze();
  const ChamferWeights chamfer;
  const std::vector<int> chamferWeights(chamfer.weight, chamfer.weight + ConnectionKinds::NumberOfKinds);
  auto uniform = [](int w) {
    std::vector<int> weight(ConnectionKinds::NumberOfKinds, 0);
    for (int kind : NeighbourKinds)
      weight[kind] = w;
    return weight;
  };
  // Gives every n-th compartment (not the body) the distance stale.
  auto staleEvery = [](int n, int stale) {
    return [n, stale](CompartmentList& l) {
      int i = 0;
      for (Compartment* c : l.compartments)
        if (++i % n == 0 && c != l.bodyCompartment)
          c->distance = stale;
    };
  };
  const LevelChange none = [](CompartmentList&) {};
  struct Case
  {
    const char* name;
    DataCube* cube;
    int body[3];
    std::vector<int> weight;
    LevelChange change;
  };
  const std::vector<Case> cases = {
      {"a speckled maze", maze.get(), {7, 6, 4}, chamferWeights, none},
      {"a rod cut in two", split.get(), {0, 1, 1}, chamferWeights, none},
      {"farthest 39 * 1638, well below the limit", rod.get(), {0, 1, 1}, uniform(1638), none},
      {"farthest 39 * 1680 = 65520, a step short of the limit", rod.get(), {0, 1, 1}, uniform(1680), none},
      {"farthest 39 * 1681 = 65559, past the limit", rod.get(), {0, 1, 1}, uniform(1681), none},
      {"farthest 39 * 5000, far past the limit", rod.get(), {0, 1, 1}, uniform(5000), none},
      {"stale distances of 65534 read", rod.get(), {0, 1, 1}, uniform(1681), staleEvery(7, 65534)},
      // Kept where unreached: the largest 16-bit value must not read as Unreached.
      {"stale distances of 65535 read", split.get(), {0, 1, 1}, chamferWeights, staleEvery(1, 65535)},
      {"stale distances of 70000 read", rod.get(), {0, 1, 1}, uniform(1000), staleEvery(7, 70000)},
      {"stale negative distances read", maze.get(), {7, 6, 4}, chamferWeights, staleEvery(7, -5)},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    const RelaxationSteps steps{NeighbourKinds, 26, k.weight.data()};
    auto build = [&] {
      Relaxed r{Level(k.cube, k.body[0], k.body[1], k.body[2]), {}};
      k.change(*r.level->levels.back());
      return r;
    };
    Relaxed buckets = build();
    RelaxDistances(buckets.level->levels.back()->bodyCompartment, steps);
    for (BitCounting counting : {BitCounting::Fastest, BitCounting::Portable})
    {
      Relaxed narrow = build(), wide = build();
      CompartmentList& ln = *narrow.level->levels.back();
      ASSERT_TRUE(RelaxDistancesOnGrid(ln.bodyCompartment, steps, ln.voxelGrid, ln.compartments,
                                       counting, QueuedPositions::Narrowest, HeldDistances::Narrowest));
      CompartmentList& lw = *wide.level->levels.back();
      ASSERT_TRUE(RelaxDistancesOnGrid(lw.bodyCompartment, steps, lw.voxelGrid, lw.compartments,
                                       counting, QueuedPositions::Narrowest, HeldDistances::Wide));
      EXPECT_EQ(narrow.Distances(), wide.Distances());
      EXPECT_EQ(wide.Distances(), buckets.Distances());
    }
  }
}

// Compartments taken out of the list stay wired and still get their
// distances. Fault mended: the grid relaxation set the body to 0 before
// reading it, so a body outside the list took its stale distance back on
// first touch and nothing was relaxed from it.
TEST(DistanceRelaxation, CompartmentsOutsideTheListGetTheirDistancesAndAnOutsideBodyStartsAtZeroFaultMended)
{
  auto block = MakeCube(7, 6, 5);
  block->SetAll(1.0f);
  const ChamferWeights chamfer;
  const RelaxationSteps steps{NeighbourKinds, 26, chamfer.weight};
  struct Case
  {
    const char* name;
    int body[3];
    std::function<std::vector<Compartment*>(CompartmentList&)> takeOut;
  } cases[] = {
      {"every fifth compartment", {0, 0, 0}, [](CompartmentList& l) { return TakeOut(l, 5); }},
      {"the body, holding a stale distance",
       {3, 2, 2},
       [](CompartmentList& l) {
         l.compartments.remove(l.bodyCompartment);
         --l.nrOfCompartments;
         l.bodyCompartment->distance = 999;
         return std::vector<Compartment*>{l.bodyCompartment};
       }},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    const int* b = k.body;
    Relaxed buckets{Level(block.get(), b[0], b[1], b[2]), {}};
    Relaxed ranked{Level(block.get(), b[0], b[1], b[2]), {}};
    buckets.kept = k.takeOut(*buckets.level->levels.back());
    ranked.kept = k.takeOut(*ranked.level->levels.back());
    RelaxDistances(buckets.level->levels.back()->bodyCompartment, steps);
    CompartmentList& lg = *ranked.level->levels.back();
    ASSERT_TRUE(RelaxDistancesOnGrid(lg.bodyCompartment, steps, lg.voxelGrid, lg.compartments));
    EXPECT_EQ(ranked.Distances(), buckets.Distances());
    EXPECT_EQ(lg.bodyCompartment->distance, 0);
    for (Compartment* c : lg.compartments)
      EXPECT_EQ(c->distance, ChamferClosedForm(c->start[1] - b[0], c->start[2] - b[1], c->start[3] - b[2]));
    for (Compartment* c : ranked.kept)
      EXPECT_EQ(c->distance, ChamferClosedForm(c->start[1] - b[0], c->start[2] - b[1], c->start[3] - b[2]));
    // They are no list's compartments any more: their owner deletes them.
    for (Relaxed* r : {&buckets, &ranked})
      for (Compartment* c : r->kept)
        delete c;
  }
}

TEST(DistanceRelaxation, GridRelaxationRefusesAPartnerOfAnotherGridAndChangesNothing)
{
  auto chain = CubeWith(5, 1, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const ChamferWeights chamfer;
  const RelaxationSteps steps{NeighbourKinds, 26, chamfer.weight};
  auto here = Level(chain.get(), 0, 0, 0);
  auto there = Level(chain.get(), 0, 0, 0);
  CompartmentList& l = *here->levels.back();
  CompartmentList& other = *there->levels.back();
  // The chain's far end leads into the other level's chain.
  l.compartments.front()->addToConnectionList(18, other.compartments.back());
  EXPECT_FALSE(RelaxDistancesOnGrid(l.bodyCompartment, steps, l.voxelGrid, l.compartments));
  EXPECT_FALSE(RelaxDistancesOnGrid(l.bodyCompartment, steps, VoxelGrid::NoGrid, l.compartments));
  for (Compartment* c : l.compartments)
    EXPECT_EQ(c->distance, Compartment::Unreached);
  for (Compartment* c : other.compartments)
    EXPECT_EQ(c->distance, Compartment::Unreached);
  // The transform then takes the other way, and reaches into the other chain.
  ASSERT_EQ(l.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction(), 0);
  EXPECT_EQ(l.compartments.front()->distance, 30);
  EXPECT_EQ(other.compartments.back()->distance, 40);
  EXPECT_EQ(other.compartments.front()->distance, 70);
  here.reset();
}

// Voxels with all 26 neighbours take a path of their own: straight chamfer
// paths from a body inside a solid block run through such voxels only, and
// holes make voxels of both paths side by side.
TEST(DistanceRelaxation, GridRelaxationThroughFullySurroundedVoxelsGivesTheBucketsDistances)
{
  const ChamferWeights chamfer;
  const RelaxationSteps steps{NeighbourKinds, 26, chamfer.weight};
  struct Case
  {
    const char* name;
    int holePercent;
  };
  for (const Case& k : {Case{"solid block", 0}, Case{"block with holes", 8}})
    for (BitCounting counting : {BitCounting::Fastest, BitCounting::Portable})
    {
      SCOPED_TRACE(k.name);
      auto block = MakeCube(11, 9, 8);
      for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 11; ++x)
            (*block)(x, y, z) =
                (x == 5 && y == 4 && z == 4) || !Speckle(x, y, z, k.holePercent) ? 1.0f : 0.0f;
      Relaxed buckets{Level(block.get(), 5, 4, 4), {}}, ranked{Level(block.get(), 5, 4, 4), {}};
      RelaxDistances(buckets.level->levels.back()->bodyCompartment, steps);
      CompartmentList& lg = *ranked.level->levels.back();
      ASSERT_TRUE(RelaxDistancesOnGrid(lg.bodyCompartment, steps, lg.voxelGrid, lg.compartments,
                                       counting));
      EXPECT_EQ(ranked.Distances(), buckets.Distances());
      if (k.holePercent == 0)
      {
        for (Compartment* c : lg.compartments)
          EXPECT_EQ(c->distance, ChamferClosedForm(c->start[1] - 5, c->start[2] - 4, c->start[3] - 4));
      }
    }
}

// A volume filled to its ends: every row of three is all compartments, so
// the grid relaxation compares whole rows at once, up to the last rank (its
// row read one past the end); distances left low from before make only some
// voxels of a row improve.
TEST(DistanceRelaxation, RowsComparedAtOnceGiveTheBucketsDistancesUpToTheVolumesEnds)
{
  auto filled = MakeCube(6, 5, 4);
  filled->SetAll(1.0f);
  const ChamferWeights chamfer;
  const int faceKinds[6] = {17, 18, 20, 21, 25, 34};
  struct Case
  {
    const char* name;
    RelaxationSteps steps;
    int lowEvery; // every n-th compartment holds a low distance, 0 for none
  } cases[] = {
      {"chamfer steps", {NeighbourKinds, 26, chamfer.weight}, 0},
      {"chamfer steps, distances left low", {NeighbourKinds, 26, chamfer.weight}, 3},
      {"face steps, distances left low", {faceKinds, 6, chamfer.weight}, 4},
  };
  for (const Case& k : cases)
    for (BitCounting counting : {BitCounting::Fastest, BitCounting::Portable})
    {
      SCOPED_TRACE(k.name);
      Relaxed buckets{Level(filled.get(), 2, 1, 1), {}}, ranked{Level(filled.get(), 2, 1, 1), {}};
      for (Relaxed* r : {&buckets, &ranked})
      {
        int i = 0;
        for (Compartment* c : r->level->levels.back()->compartments)
          if (k.lowEvery != 0 && ++i % k.lowEvery == 0)
            c->distance = (i * 7) % 25;
      }
      RelaxDistances(buckets.level->levels.back()->bodyCompartment, k.steps);
      CompartmentList& lg = *ranked.level->levels.back();
      ASSERT_TRUE(RelaxDistancesOnGrid(lg.bodyCompartment, k.steps, lg.voxelGrid, lg.compartments,
                                       counting));
      EXPECT_EQ(ranked.Distances(), buckets.Distances());
    }
}
