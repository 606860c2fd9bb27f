/*
 * Tests the thinning loop `extractSkeleton2` mostly by running it and `plain::ExtractSkeleton2` on
 * identical builds of generated shapes and requiring identical outcomes. `Build` makes a level,
 * either from the finest-level fixture or by wiring neighbour records by hand. `Prepare` then runs
 * the termination search and applies disturbances that depend only on the seed and compartment
 * ids. `ThinAndObserve` runs one thinning with stdout captured and progress recorded, and
 * snapshots the level with ids taken relative to `base`. Further tests check connectivity,
 * protected and isolated compartments, exact printed text and progress of the older
 * `extractSkeleton`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/reconstructionlib/LevelFixtures.h"
#include "tests/reconstructionlib/ListFixtures.h"

using levels::FinestLevel;
using levels::HandLevel;
using listfixtures::Lines;
using plain::CoutCapture;

namespace
{
// Shared by every run in this file: cleared before each thinning, appended to by `RecordProgress`
// and copied by `Observe`, so runs must not overlap.
std::vector<int> progressCalls;
// Installed as the list callback; keeps each reported percentage in call order and returns 0.
int RecordProgress(int percentage)
{
  progressCalls.push_back(percentage);
  return 0;
}

// A level to thin, with the id its compartments are counted from.
struct Thinnable
{
  // Filled only for `Wiring::FromScratch`; otherwise `hand` owns the level.
  FinestLevel finest;
  std::unique_ptr<HandLevel> hand;
  // Points into whichever of `finest` or `hand` was built, so it is valid only while this struct
  // lives.
  CompartmentList* list = nullptr;
  // Subtracted from every id when observing, so two separate builds compare equal even though
  // their absolute ids differ.
  int base = 0;
};

enum class Wiring
{
  FromScratch,   // the programs' finest list
  HandFaces,     // face neighbours only, list in z, y, x order
  HandAll        // all 26 neighbours, list in z, y, x order
};

// Hand wirings add one compartment per voxel, then give each compartment one record per neighbour
// kind whose offset lands on another voxel of the shape. A body is made only if the body voxel
// belongs to the shape.
Thinnable Build(const shapes::Shape& shape, Wiring wiring)
{
  Thinnable t;
  if (wiring == Wiring::FromScratch)
  {
    t.finest = levels::Finest(shape);
    t.list = t.finest.list;
    t.base = t.finest.base;
    return t;
  }
  t.hand = std::make_unique<HandLevel>(64);
  // Keyed by (x, y, z), while the voxels are read as (z, y, x); the second loop therefore visits
  // compartments in x-major order.
  std::map<std::tuple<int, int, int>, Compartment*> at;
  for (const auto& [z, y, x] : shape.voxels)
    at[{x, y, z}] = t.hand->Add(x, y, z);
  for (const auto& [xyz, c] : at)
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      const auto& o = ConnectionKinds::OffsetOfKind(kind);
      // Face neighbours only: an offset of (1,0,0) has length 1 and is kept, while (1,1,0) sums to
      // 2 and is skipped.
      if (wiring == Wiring::HandFaces && std::abs(o.dx) + std::abs(o.dy) + std::abs(o.dz) != 1)
        continue;
      auto n = at.find({std::get<0>(xyz) + o.dx, std::get<1>(xyz) + o.dy, std::get<2>(xyz) + o.dz});
      if (n != at.end())
        c->SetNeigbour(n->second, kind);
    }
  t.list = t.hand->list.get();
  // The neighbourhood type must match the records just made: 6 for faces only, 26 otherwise.
  t.list->neigbourhoodType = wiring == Wiring::HandFaces ? 6 : 26;
  auto body = at.find({static_cast<int>(shape.body.x), static_cast<int>(shape.body.y),
                       static_cast<int>(shape.body.z)});
  if (body != at.end())
    t.hand->MakeBody(body->second);
  CoutCapture quiet;
  // Distances are measured from the body, so this runs only after `MakeBody`; its printing is
  // swallowed.
  t.list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  // An empty list leaves the base at 0; otherwise the first compartment added gives the base.
  t.base = t.list->compartments.empty() ? 0 : t.list->compartments.front()->id;
  return t;
}

// Termination search and check, then the disturbances a test asks for, all
// decided by the compartments' relative ids so two builds get the same.
struct Disturbance
{
  bool shuffle = false;       // list order permuted
  bool staleMarks = false;    // boundary flags and counts left from elsewhere
  int protectPercent = 0;     // extra ENDPOINT / NOTCONNECTED compartments
  unsigned seed = 0;
  bool swapInMiddle = false;  // two list neighbours halfway down change places
};

// Terminations are searched first, and pruned only when a body exists. The rng is then drawn in a
// fixed order: the shuffle first, then two draws per compartment in id order. Both draws are made
// even when a disturbance is off, so two builds with the same seed get the same marks.
void Prepare(Thinnable& t, const Disturbance& d)
{
  {
    CoutCapture quiet;
    t.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
    if (t.list->bodyCompartment != nullptr)
      t.list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(4.0, 1.5);
  }
  std::mt19937 rng(d.seed);
  if (d.shuffle)
  {
    // Sorting by id before shuffling makes the permutation depend on seed and ids alone, not on
    // the order the list arrived in.
    std::vector<Compartment*> order(t.list->compartments.begin(), t.list->compartments.end());
    std::sort(order.begin(), order.end(),
              [](const Compartment* a, const Compartment* b) { return a->id < b->id; });
    std::shuffle(order.begin(), order.end(), rng);
    t.list->compartments.assign(order.begin(), order.end());
  }
  if (d.swapInMiddle && t.list->compartments.size() >= 2)
  {
    // Swaps positions size/2-1 and size/2; with 10 compartments, positions 4 and 5 change places.
    auto middle = std::next(t.list->compartments.begin(),
                            static_cast<std::ptrdiff_t>(t.list->compartments.size() / 2 - 1));
    std::iter_swap(middle, std::next(middle));
  }
  // Marks follow ids, not list position, so shuffled and unshuffled variants protect the same
  // compartments.
  std::vector<Compartment*> byId(t.list->compartments.begin(), t.list->compartments.end());
  std::sort(byId.begin(), byId.end(),
            [](const Compartment* a, const Compartment* b) { return a->id < b->id; });
  for (Compartment* c : byId)
  {
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    // Even rolls below the percentage give ENDPOINT and odd ones NOTCONNECTED; with 3 percent,
    // rolls 0 and 2 give ENDPOINT and roll 1 gives NOTCONNECTED.
    if (roll < d.protectPercent)
      c->flags |= (roll % 2 == 0) ? ENDPOINT : NOTCONNECTED;
    const int stale = std::uniform_int_distribution<int>(0, 26)(rng);
    if (d.staleMarks)
    {
      c->nrOfNeighbours = stale;
      // An even stale count sets BOUNDARYCOMP and an odd one clears it; for example, 4 leaves
      // `nrOfNeighbours` at 4 with the flag set.
      c->flags = (stale % 2 == 0) ? (c->flags | BOUNDARYCOMP) : (c->flags & ~BOUNDARYCOMP);
    }
  }
}

// One survivor as both thinnings must leave it.
struct Survivor
{
  // `id` and the partner ids in `forward`/`reverse` are relative to the build's base; records keep
  // their list order, so a reordering counts as a difference.
  int id, x, y, z, flags, nrOfNeighbours, distance;
  std::vector<std::pair<int, int>> forward, reverse;
  bool operator==(const Survivor& o) const
  {
    return std::tie(id, x, y, z, flags, nrOfNeighbours, distance, forward, reverse) ==
           std::tie(o.id, o.x, o.y, o.z, o.flags, o.nrOfNeighbours, o.distance, o.forward,
                    o.reverse);
  }
};

// Prints only identity, position, flags and count for gtest messages; the connection lists still
// take part in `==`.
std::ostream& operator<<(std::ostream& os, const Survivor& s)
{
  return os << "{id " << s.id << " at " << s.x << "," << s.y << "," << s.z << " flags " << s.flags
            << " n " << s.nrOfNeighbours << "}";
}

struct Outcome
{
  // Kept in list order, so a thinning that leaves the same compartments in a different order does
  // not match.
  std::vector<Survivor> survivors;
  int nrOfCompartments;
  std::vector<int> terminations;
  std::string printed;
  std::vector<int> progress;
};

Survivor SurvivorOf(const Compartment* c, int base)
{
  // Position is read from `start[1..3]`; each record becomes (kind, partner id minus base).
  Survivor s{c->id - base, c->start[1], c->start[2], c->start[3], c->flags,
             c->nrOfNeighbours, c->distance, {}, {}};
  for (int i = 0; i < c->connections.Count(); ++i)
    s.forward.emplace_back(c->connections.KindAt(i), c->connections.PartnerAt(i)->id - base);
  for (int i = 0; i < c->reverseConnections.Count(); ++i)
    s.reverse.emplace_back(c->reverseConnections.KindAt(i),
                           c->reverseConnections.PartnerAt(i)->id - base);
  return s;
}

// Must run after the thinning and before the level is destroyed; progress is copied from the
// shared recorder at this moment.
Outcome Observe(const Thinnable& t, std::string printed)
{
  Outcome o;
  for (const Compartment* c : t.list->compartments)
    o.survivors.push_back(SurvivorOf(c, t.base));
  o.nrOfCompartments = t.list->nrOfCompartments;
  for (const Compartment* c : t.list->ButtonCompList)
    o.terminations.push_back(c->id - t.base);
  o.printed = std::move(printed);
  o.progress = progressCalls;
  return o;
}

// What a test adds to a run: a change after the preparation, and more to
// observe while the level still stands.
struct Extras
{
  // Runs after `Prepare`, before the callback is installed, so its own effects are not counted as
  // progress.
  std::function<void(Thinnable&)> prepared;
  // Runs while the level still exists, so it may read or free compartments outside the list.
  std::function<void(const Thinnable&, Outcome&)> observed;
};

// The order is fixed: build, prepare, test change, install the callback, clear progress, then thin
// with stdout captured. The thinning must return 0. Observation happens only after capture ends,
// so `printed` holds just the thinning's output.
template <class Thin>
Outcome ThinAndObserve(const shapes::Shape& shape, Wiring wiring, const Disturbance& d, Thin thin,
                       const Extras& extras = {})
{
  Thinnable t = Build(shape, wiring);
  Prepare(t, d);
  if (extras.prepared)
    extras.prepared(t);
  t.list->callback = RecordProgress;
  progressCalls.clear();
  std::string printed;
  {
    CoutCapture out;
    EXPECT_EQ(thin(*t.list), 0);
    printed = out.Text();
  }
  Outcome o = Observe(t, printed);
  if (extras.observed)
    extras.observed(t, o);
  return o;
}

void ExpectSameOutcome(const Outcome& fast, const Outcome& slow, const std::string& what)
{
  EXPECT_EQ(fast.nrOfCompartments, slow.nrOfCompartments) << what;
  // Also checks that the fast run's count agrees with the length of its own list.
  EXPECT_EQ(fast.nrOfCompartments, static_cast<int>(fast.survivors.size())) << what;
  EXPECT_EQ(fast.survivors.size(), slow.survivors.size()) << what;
  EXPECT_EQ(fast.survivors, slow.survivors) << what;
  EXPECT_EQ(fast.terminations, slow.terminations) << what;
  EXPECT_EQ(fast.printed, slow.printed) << what;
  EXPECT_EQ(fast.progress, slow.progress) << what;
}

// Whether the survivors joined by their connections reach the body from
// every termination.
bool TerminationsReachTheBody(const CompartmentList& list)
{
  // Breadth-first walk from the body along forward records only; without a body the answer is
  // false.
  if (list.bodyCompartment == nullptr)
    return false;
  // The body is seeded as seen so it is never queued twice.
  std::set<const Compartment*> seen{list.bodyCompartment};
  std::queue<const Compartment*> todo;
  todo.push(list.bodyCompartment);
  while (!todo.empty())
  {
    const Compartment* c = todo.front();
    todo.pop();
    for (int i = 0; i < c->connections.Count(); ++i)
      if (seen.insert(c->connections.PartnerAt(i)).second)
        todo.push(c->connections.PartnerAt(i));
  }
  // Each termination must have been reached; an empty termination list gives true.
  for (const Compartment* t : list.ButtonCompList)
    if (!seen.count(t))
      return false;
  return true;
}
} // namespace

TEST(ThinningLoop, ExposedCompartmentsOnlyGiveThePlainWholeListResult)
{
  const std::vector<shapes::Kind> kinds = {shapes::Kind::Blobs, shapes::Kind::BranchedTubes,
                                           shapes::Kind::YShape, shapes::Kind::BodyWithTwigs};
  struct Variant
  {
    Wiring wiring;
    Disturbance disturbance;
  };
  // Brace order is shuffle, staleMarks, protectPercent, seed, swapInMiddle; the seed given here is
  // replaced below.
  const std::vector<Variant> variants = {
      {Wiring::FromScratch, {}},
      {Wiring::FromScratch, {true, true, 3, 0}},
      {Wiring::FromScratch, {false, true, 0, 0}},
      {Wiring::FromScratch, {false, false, 0, 0, true}},
      {Wiring::HandAll, {true, false, 1, 0}},
      {Wiring::HandFaces, {false, false, 0, 0}},
  };
  int removedSomewhere = 0;
  for (shapes::Kind kind : kinds)
    for (unsigned seed = 11; seed <= 14; ++seed)
    {
      const shapes::Shape shape = shapes::Make(kind, seed);
      for (std::size_t v = 0; v < variants.size(); ++v)
      {
        Disturbance d = variants[v].disturbance;
        // Gives every shape and variant its own seed; for example, seed 12 with variant 3 gives
        // 375.
        d.seed = seed * 31 + static_cast<unsigned>(v);
        const std::string what = shapes::Name(kind) + " seed " + std::to_string(seed) +
                                 " variant " + std::to_string(v);
        const Outcome fast = ThinAndObserve(shape, variants[v].wiring, d, [](CompartmentList& l) {
          return l.extractSkeleton2();
        });
        const Outcome slow = ThinAndObserve(shape, variants[v].wiring, d, [](CompartmentList& l) {
          return plain::ExtractSkeleton2(l);
        });
        ExpectSameOutcome(fast, slow, what);
        // Counts the runs where thinning removed at least one voxel.
        removedSomewhere += fast.survivors.size() < shape.voxels.size();
      }
    }
  // 4 kinds × 4 seeds × 6 variants = 96, so every run must have removed something.
  EXPECT_EQ(removedSomewhere, static_cast<int>(4 * 4 * variants.size()));
}

TEST(ThinningLoop, BothWaysOfCountingGridRanksGiveThePlainResult)
{
  // In grid order (patterns read off the grid), shuffled (ranks by table)
  // and with two list neighbours swapped (table from halfway down).
  const std::vector<Disturbance> disturbances = {{}, {true, false, 0, 5}, {false, false, 0, 0, true}};
  for (shapes::Kind kind : {shapes::Kind::Blobs, shapes::Kind::BranchedTubes, shapes::Kind::YShape})
    for (std::size_t v = 0; v < disturbances.size(); ++v)
    {
      const shapes::Shape shape = shapes::Make(kind, 23);
      auto run = [&](auto thin) {
        return ThinAndObserve(shape, Wiring::FromScratch, disturbances[v], thin);
      };
      // The reference runs once per shape and disturbance; both counting modes are compared to it.
      const Outcome slow = run([](CompartmentList& l) { return plain::ExtractSkeleton2(l); });
      for (BitCounting counting : {BitCounting::Fastest, BitCounting::Portable})
      {
        const Outcome fast = run([&](CompartmentList& l) { return l.extractSkeleton2(counting); });
        ExpectSameOutcome(fast, slow,
                          shapes::Name(kind) + " variant " + std::to_string(v) +
                              (counting == BitCounting::Fastest ? " fastest" : " portable"));
        // Each mode must actually thin, so matching is not satisfied by two runs that do nothing.
        EXPECT_LT(fast.survivors.size(), shape.voxels.size());
      }
    }
}

TEST(ThinningLoop, SkeletonStillJoinsEveryTerminationToTheBody)
{
  for (shapes::Kind kind : {shapes::Kind::BranchedTubes, shapes::Kind::YShape,
                            shapes::Kind::BodyWithTwigs})
  {
    Thinnable t = Build(shapes::Make(kind, 5), Wiring::FromScratch);
    Prepare(t, {});
    // Without terminations the reachability check would pass trivially.
    ASSERT_FALSE(t.list->ButtonCompList.empty());
    const int before = t.list->nrOfCompartments;
    CoutCapture quiet;
    t.list->extractSkeleton2();
    // Fewer than half of the starting compartments may remain.
    EXPECT_LT(t.list->nrOfCompartments, before / 2) << shapes::Name(kind);
    EXPECT_TRUE(TerminationsReachTheBody(*t.list)) << shapes::Name(kind);
  }
}

TEST(ThinningLoop, BodyTerminationsAndUnconnectedCompartmentsSurvive)
{
  // A 6×6×6 block of 216 voxels.
  std::vector<std::tuple<int, int, int>> block;
  for (int z = 1; z <= 6; ++z)
    for (int y = 1; y <= 6; ++y)
      for (int x = 1; x <= 6; ++x)
        block.emplace_back(x, y, z);
  FinestLevel level = levels::Finest(9, 9, 9, block, {1, 1, 1});
  Compartment* body = levels::At(*level.list, 1, 1, 1);
  Compartment* end = levels::At(*level.list, 6, 6, 6);
  Compartment* apart = levels::At(*level.list, 6, 1, 6);
  Compartment* edge = levels::At(*level.list, 1, 6, 3);
  end->flags |= ENDPOINT;
  apart->flags |= NOTCONNECTED;
  edge->flags |= ENDPOINT;
  CoutCapture quiet;
  level.list->extractSkeleton2();
  // Survival is checked by pointer, so the same objects must still be in the list.
  for (Compartment* kept : {body, end, apart, edge})
    EXPECT_NE(std::find(level.list->compartments.begin(), level.list->compartments.end(), kept),
              level.list->compartments.end());
  EXPECT_TRUE(body->flags & BODY);
  EXPECT_LT(level.list->nrOfCompartments, 216);
}

TEST(ThinningLoop, StraightLineKeepsItsInnerCompartmentsAndLosesAnUnprotectedEnd)
{
  std::vector<std::tuple<int, int, int>> line;
  for (int x = 1; x <= 7; ++x)
    line.emplace_back(x, 2, 2);
  struct Case
  {
    int farEndFlags;
    int survivors;
  };
  // An unprotected free end goes, and so does each new free end after it,
  // down to the body.
  for (const Case& k : std::vector<Case>{{ENDPOINT, 7}, {0, 1}})
  {
    FinestLevel level = levels::Finest(9, 5, 5, line, {1, 2, 2});
    Compartment* far = levels::At(*level.list, 7, 2, 2);
    far->flags |= k.farEndFlags;
    // Copy of the list order before thinning; with a protected end nothing may move.
    const auto order = level.list->compartments;
    level.list->callback = RecordProgress;
    progressCalls.clear();
    CoutCapture out;
    level.list->extractSkeleton2();
    EXPECT_EQ(level.list->nrOfCompartments, k.survivors);
    // Exactly one progress report, at 100, for either case.
    EXPECT_EQ(progressCalls, std::vector<int>{100});
    if (k.farEndFlags == ENDPOINT)
    {
      EXPECT_EQ(level.list->compartments, order);
      // Nothing removed: each count once, 0.
      EXPECT_EQ(out.Text(), "Start to extract... \n"
                            "Skeletonization starts from 26 Neigbourhood list\n"
                            "Mark boundary compartments with neigbourhoodType:6\n"
                            "Deleted in 6 Neigbourhood with less then 2 neigours:0 comps.\n"
                            "Mark boundary compartments with neigbourhoodType:18\n"
                            "Deleted in 18 Neigbourhood:0 comps.\n"
                            "Mark boundary compartments with neigbourhoodType:26\n"
                            "Deleted in 26 Neigbourhood:0 comps.\n");
      for (const Compartment* c : level.list->compartments)
        EXPECT_EQ(c->nrOfNeighbours, c == far || c == level.list->bodyCompartment ? 1 : 2);
    }
    else
      EXPECT_EQ(level.list->compartments.front(), level.list->bodyCompartment);
  }
}

TEST(ThinningLoop, IsolatedCompartmentIsNeverRemoved)
{
  // Two voxels with no voxel touching either, so neither has neighbours.
  FinestLevel level = levels::Finest(5, 5, 5, {{1, 1, 1}, {3, 3, 3}}, {1, 1, 1});
  CoutCapture quiet;
  level.list->extractSkeleton2();
  EXPECT_EQ(level.list->nrOfCompartments, 2);
  for (const Compartment* c : level.list->compartments)
    EXPECT_EQ(c->nrOfNeighbours, 0);
}

TEST(OlderThinning, ProtectedLinePrintsBothRoundsAndReportsProgressFromZero)
{
  std::vector<std::tuple<int, int, int>> line;
  for (int x = 1; x <= 5; ++x)
    line.emplace_back(x, 2, 2);
  FinestLevel level = levels::Finest(7, 5, 5, line, {1, 2, 2});
  levels::At(*level.list, 5, 2, 2)->flags |= ENDPOINT;
  level.list->callback = RecordProgress;
  progressCalls.clear();
  CoutCapture out;
  EXPECT_EQ(level.list->extractSkeleton(), 0);
  EXPECT_EQ(level.list->nrOfCompartments, 5);
  // The older loop reports 0 before starting and 100 at the end.
  EXPECT_EQ(progressCalls, (std::vector<int>{0, 100}));
  EXPECT_EQ(out.Text(), "Start to extract... \n"
                        "Check neigbourhood\n"
                        "Skeletonization starts from 26 Neigbourhood list\n"
                        "Deleted 0 comps.\n"
                        "Second round with same boundary\n"
                        "Deleted in second round  0 comps.\n");
}

TEST(OlderThinning, UnprotectedLineShrinksToTheBodyCycleByCycle)
{
  std::vector<std::tuple<int, int, int>> line;
  for (int x = 1; x <= 5; ++x)
    line.emplace_back(x, 2, 2);
  FinestLevel level = levels::Finest(7, 5, 5, line, {1, 2, 2});
  level.list->callback = RecordProgress;
  progressCalls.clear();
  CoutCapture out;
  level.list->extractSkeleton();
  EXPECT_EQ(level.list->nrOfCompartments, 1);
  EXPECT_EQ(level.list->compartments.front(), level.list->bodyCompartment);
  ASSERT_GE(progressCalls.size(), 2u);
  // All reports but the last follow 0, 10, …, 100 and then wrap: at i = 11, 110 % 110 is 0.
  for (std::size_t i = 0; i + 1 < progressCalls.size(); ++i)
    EXPECT_EQ(progressCalls[i], static_cast<int>(10 * i % 110));
  EXPECT_EQ(progressCalls.back(), 100);
}

namespace
{
// Takes every seventh compartment (but the body and the terminations) out of
// the list, alive, and gives each a record to a far list compartment; with
// fromInside a list compartment also gets one. Returns those taken out.
std::vector<Compartment*> AddStrangers(CompartmentList& list, bool fromInside)
{
  // Indices refer to this snapshot, so removals below do not shift them; taken compartments are i
  // = 3, 10, 17, ….
  std::vector<Compartment*> all(list.compartments.begin(), list.compartments.end());
  std::vector<Compartment*> out;
  for (std::size_t i = 3; i < all.size(); i += 7)
  {
    Compartment* c = all[i];
    if (c == list.bodyCompartment || (c->flags & ENDPOINT))
      continue;
    // The compartment stays allocated; the caller owns it and must delete it.
    list.compartments.remove(c);
    --list.nrOfCompartments;
    // For i = 3 in a list of 100, the record has kind 12 and points to `all[26]`.
    c->addToConnectionList(static_cast<short>(9 + i % 26), all[(i * 5 + 11) % all.size()]);
    out.push_back(c);
  }
  if (fromInside && all.size() > 20)
    all[all.size() / 2]->addToConnectionList(30, all[all.size() / 3]);
  return out;
}
} // namespace

TEST(ThinningLoop, RecordsFromOutsideTheListOrAcrossItGiveThePlainResult)
{
  for (bool fromInside : {false, true})
    for (shapes::Kind kind : {shapes::Kind::Blobs, shapes::Kind::BodyWithTwigs})
    {
      const shapes::Shape shape = shapes::Make(kind, 21);
      // Shared by the two lambdas of one run and overwritten by each run's preparation.
      std::vector<Compartment*> strangers;
      const Extras extras{
          [&](Thinnable& t) {
            strangers = AddStrangers(*t.list, fromInside);
            EXPECT_FALSE(strangers.empty());
          },
          [&](const Thinnable& t, Outcome& o) {
            // Those outside the list are observed too, then go.
            for (Compartment* c : strangers)
            {
              // Strangers are appended after the list survivors, so `survivors.size()` no longer
              // equals `nrOfCompartments`; this is why `ExpectSameOutcome` is not used here.
              o.survivors.push_back(SurvivorOf(c, t.base));
              delete c;
            }
          }};
      auto run = [&](auto thin) {
        return ThinAndObserve(shape, Wiring::FromScratch, {}, thin, extras);
      };
      const Outcome fast = run([](CompartmentList& l) { return l.extractSkeleton2(); });
      const Outcome slow = run([](CompartmentList& l) { return plain::ExtractSkeleton2(l); });
      const std::string what = shapes::Name(kind) + (fromInside ? " from inside" : " from outside");
      EXPECT_EQ(fast.survivors, slow.survivors) << what;
      EXPECT_EQ(fast.nrOfCompartments, slow.nrOfCompartments) << what;
      EXPECT_EQ(fast.printed, slow.printed) << what;
      // Twice the survivor count must stay below the voxel count.
      EXPECT_LT(fast.nrOfCompartments * 2, static_cast<int>(shape.voxels.size())) << what;
    }
}

namespace
{
// Erases c's record of that kind, and the reverse record of it at the partner.
void Unlink(Compartment* c, short kind)
{
  // A missing record of that kind leaves both compartments untouched.
  Compartment* partner = c->GetConnection(kind);
  if (partner == nullptr)
    return;
  Connection r{kind, c, partner};
  // Both deletions are expected to report 0.
  EXPECT_EQ(c->deleteFromConnectionList(r), 0);
  EXPECT_EQ(partner->deleteFromReverseConnectionList(r), 0);
}
} // namespace

TEST(ThinningLoop, NeighboursThatDoNotNameEachOtherBothGiveThePlainResult)
{
  // Every seventh compartment (by id) loses its record of one neighbour
  // kind; with `bothWays` the neighbour loses its record back as well.
  struct Case
  {
    short kind;
    bool bothWays;
  };
  // Pairs of (neighbour kind, whether the partner also loses its record back).
  const std::vector<Case> cases = {
      {9, false}, {9, true}, {20, false}, {34, false}, {34, true}, {15, false}};
  for (shapes::Kind kind : {shapes::Kind::Blobs, shapes::Kind::BranchedTubes})
    for (const Case& k : cases)
    {
      const shapes::Shape shape = shapes::Make(kind, 17);
      const Extras extras{[&](Thinnable& t) {
                            std::vector<Compartment*> byId(t.list->compartments.begin(),
                                                           t.list->compartments.end());
                            std::sort(byId.begin(), byId.end(),
                                      [](const Compartment* a, const Compartment* b) {
                                        return a->id < b->id;
                                      });
                            // Ids 0, 7, 14, … in sorted order, so both runs lose the same records.
                            for (std::size_t i = 0; i < byId.size(); i += 7)
                            {
                              // The partner is read before `Unlink` removes the record that names
                              // it.
                              Compartment* partner = byId[i]->GetConnection(k.kind);
                              Unlink(byId[i], k.kind);
                              if (k.bothWays && partner != nullptr)
                                Unlink(partner, static_cast<short>(
                                                    ConnectionKinds::OppositeKind(k.kind)));
                            }
                          },
                          {}};
      auto run = [&](auto thin) {
        return ThinAndObserve(shape, Wiring::FromScratch, {}, thin, extras);
      };
      const Outcome fast = run([](CompartmentList& l) { return l.extractSkeleton2(); });
      const Outcome slow = run([](CompartmentList& l) { return plain::ExtractSkeleton2(l); });
      ExpectSameOutcome(fast, slow,
                        shapes::Name(kind) + " kind " + std::to_string(k.kind) +
                            (k.bothWays ? " both ways" : " one way"));
    }
}
