/*
 * Tests the termination searches and the termination check of CompartmentList against plain
 * reference versions. PlainSearch asks each compartment's neighbour kinds through GetConnection.
 * ExpectCheckAsPlain runs the library check and plain::CheckTerminations from one saved state,
 * then compares result, termination list, flags, distances and printed text. Shape fixtures and
 * random coarse levels drive both. Hand-built levels then pin single rules: plateaus, unreached
 * compartments, face-only neighbourhoods, searches that append, progress reports, exact distance
 * limits, contact between terminations, fresh distances after the check, and a check with no body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "tests/reconstructionlib/LevelFixtures.h"
#include "tests/reconstructionlib/ListFixtures.h"

using levels::FinestLevel;
using levels::HandLevel;
using listfixtures::Lines;
using plain::CoutCapture;

namespace
{
// The first fixture test casts (seed + s) % 3 to this type, so the enumerator order decides which
// search each fixture gets.
enum class Search
{
  Strict27,
  Sharp27,
  Face6
};

void RunSearch(CompartmentList& list, Search s, BitCounting counting = BitCounting::Fastest)
{
  switch (s)
  {
  case Search::Strict27: list.SearchLokalMaximaOfDistance27AndCreateButtonCompList(counting); break;
  case Search::Sharp27:
    list.SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList(counting);
    break;
  case Search::Face6: list.SearchLokalMaximaOfDistance6AndCreateButtonCompList(counting); break;
  }
}

// The search as defined: every compartment in list order, each of its
// neighbour kinds asked through GetConnection.
struct PlainSearchResult
{
  std::vector<Compartment*> terminations;
  std::vector<int> flags;
};
// Works on the list without changing it. An unreached compartment gets ENDPOINT cleared and
// NOTCONNECTED set and is never a termination. A reached one keeps ENDPOINT unless some considered
// neighbour is farther from the body: >= for Sharp27, > otherwise, and Face6 considers only
// FaceKinds. Terminations come out in list order.
PlainSearchResult PlainSearch(const CompartmentList& list, Search s)
{
  PlainSearchResult r;
  for (Compartment* c : list.compartments)
  {
    int flags = c->flags;
    if (c->distance == Compartment::Unreached)
    {
      r.flags.push_back((flags & ~ENDPOINT) | NOTCONNECTED);
      continue;
    }
    flags |= ENDPOINT;
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      if (s == Search::Face6 && std::find(std::begin(ConnectionKinds::FaceKinds),
                                          std::end(ConnectionKinds::FaceKinds),
                                          kind) == std::end(ConnectionKinds::FaceKinds))
        continue;
      const Compartment* n = c->GetConnection(static_cast<short>(kind));
      // Example: two joined compartments both at distance 10. Under > neither disqualifies the
      // other, so both are terminations; under >= each disqualifies the other and neither is.
      if (n != nullptr && (s == Search::Sharp27 ? n->distance >= c->distance
                                                : n->distance > c->distance))
        flags &= ~ENDPOINT;
    }
    if (flags & ENDPOINT)
      r.terminations.push_back(c);
    r.flags.push_back(flags);
  }
  return r;
}

std::vector<int> Ids(const std::list<Compartment*>& l)
{
  std::vector<int> ids;
  for (const Compartment* c : l)
    ids.push_back(c->id);
  return ids;
}

// Resumes one character after each match, so overlapping occurrences are counted as well.
int Count(const std::string& text, const std::string& what)
{
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    ++n;
  return n;
}

// Runs the library's check and the plain one on the same list from the same
// state; returns the library's printed text.
std::string ExpectCheckAsPlain(CompartmentList& list, double minDist, double radius,
                               const std::string& what)
{
  // The snapshot lets the plain check start from exactly the state the library check saw;
  // afterwards the list is in the state the plain check left.
  const plain::CheckState before = plain::StateOf(list);
  std::string fast, slow;
  int fastResult, slowResult;
  {
    CoutCapture out;
    fastResult = list.CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(minDist, radius);
    fast = out.Text();
  }
  const plain::CheckState afterFast = plain::StateOf(list);
  plain::Restore(list, before);
  {
    CoutCapture out;
    slowResult = plain::CheckTerminations(list, minDist, radius);
    slow = out.Text();
  }
  const plain::CheckState afterSlow = plain::StateOf(list);
  EXPECT_EQ(fastResult, slowResult) << what;
  EXPECT_EQ(afterFast.terminations, afterSlow.terminations) << what;
  EXPECT_EQ(afterFast.flags, afterSlow.flags) << what;
  EXPECT_EQ(afterFast.distances, afterSlow.distances) << what;
  // The printed text is compared too, because the tests count drop reasons and messages in it.
  EXPECT_EQ(fast, slow) << what;
  return fast;
}

// Tallies of the three reasons for dropping a termination over a table of
// fixtures, so the table is known to exercise each of them.
struct Reasons
{
  int nearBody = 0, fartherNearby = 0, nextToAnother = 0;
  // Counts each drop reason in the printed text; the tests require every counter to be positive,
  // so each reason is shown to occur.
  void Add(const std::string& text)
  {
    nearBody += Count(text, "to tight at cellbody");
    fartherNearby += Count(text, "qm distance is bigger");
    nextToAnother += Count(text, "to tight to another one");
  }
};
} // namespace

TEST(TerminationCheck, GridSearchDropsTheSameTerminationsAsThePlainScansOnFinestShapes)
{
  struct Spacing
  {
    double x, y, z;
  };
  // The third spacing is not uniform, while the limits below are scaled by the x spacing only.
  const std::vector<Spacing> spacings = {{1, 1, 1}, {0.36, 0.36, 0.36}, {0.5, 0.5, 2.0}};
  const std::vector<shapes::Kind> kinds = {shapes::Kind::Blobs, shapes::Kind::BranchedTubes,
                                           shapes::Kind::YShape, shapes::Kind::BodyWithTwigs};
  // (minDist, radius) in spacing units; exact multiples of the spacing put
  // compartments right on the limits.
  const std::vector<std::pair<double, double>> limits = {
      {0, 0}, {2, 1}, {3, 2}, {4, 3}, {1.5, 4.5}, {6, 2.5}, {0, 7}};
  Reasons reasons;
  int fixtures = 0;
  for (shapes::Kind kind : kinds)
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
      const shapes::Shape shape = shapes::Make(kind, seed);
      for (std::size_t s = 0; s < spacings.size(); ++s)
      {
        const Spacing sp = spacings[s];
        // Cycles the searches across seeds and spacings, for example seed 1 with the first spacing
        // gives (1 + 0) % 3 = Sharp27.
        const Search search = static_cast<Search>((seed + s) % 3);
        FinestLevel level = levels::Finest(shape, sp.x, sp.y, sp.z);
        {
          CoutCapture quiet;
          RunSearch(*level.list, search);
          if (seed == 2) // the terminations listed twice
            RunSearch(*level.list, search);
        }
        for (const auto& [minDist, radius] : limits)
        {
          const std::string what = shapes::Name(kind) + " seed " + std::to_string(seed) +
                                   " spacing " + std::to_string(s) + " minDist " +
                                   std::to_string(minDist) + " radius " + std::to_string(radius);
          reasons.Add(ExpectCheckAsPlain(*level.list, minDist * sp.x, radius * sp.x, what));
          ++fixtures;
          // Back to the searched state for the next limits.
          level.list->ButtonCompList.clear();
          CoutCapture quiet;
          level.list->ResetDistancesFromBody();
          level.list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
          RunSearch(*level.list, search);
          if (seed == 2)
            RunSearch(*level.list, search);
        }
      }
    }
  // 4 kinds × 3 seeds × 3 spacings × 7 limits = 252 fixtures.
  EXPECT_EQ(fixtures, 4 * 3 * 3 * 7);
  EXPECT_GT(reasons.nearBody, 0);
  EXPECT_GT(reasons.fartherNearby, 0);
  EXPECT_GT(reasons.nextToAnother, 0);
}

TEST(TerminationCheck, GridSearchDropsTheSameTerminationsAsThePlainScansOnCoarseCompartments)
{
  Reasons reasons;
  for (unsigned seed = 1; seed <= 150; ++seed)
  {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // seed % 3 gives 0 → 0.36, 1 → 1.0, 2 → 0.5.
    const double spacing = seed % 3 == 0 ? 0.36 : (seed % 3 == 1 ? 1.0 : 0.5);
    HandLevel level(64, spacing);
    const int n = pick(5, 120);
    const int extent = pick(6, 40);
    std::vector<Compartment*> all;
    for (int i = 0; i < n; ++i)
    {
      // Corners are in 0..extent and sizes 1..4 per axis, so compartments may overlap or touch and
      // distances come from the draw, not from geometry.
      Compartment* c = level.Add(pick(0, extent), pick(0, extent), pick(0, extent), pick(1, 4),
                                 pick(1, 4), pick(1, 4));
      c->distance = pick(0, 60);
      // About one compartment in ten is marked unconnected, so the rule that such compartments do
      // not disqualify is exercised.
      if (pick(0, 9) == 0)
        c->flags |= NOTCONNECTED;
      all.push_back(c);
    }
    level.MakeBody(all[static_cast<std::size_t>(pick(0, n - 1))]);
    // Terminations in any order, some listed twice.
    std::vector<Compartment*> chosen;
    for (Compartment* c : all)
      if (pick(0, 2) != 0)
        chosen.push_back(c);
    std::shuffle(chosen.begin(), chosen.end(), rng);
    for (Compartment* c : chosen)
    {
      c->flags |= ENDPOINT;
      level.list->ButtonCompList.push_back(c);
      // About one in eight is listed twice, as after a repeated search.
      if (pick(0, 7) == 0)
        level.list->ButtonCompList.push_back(c);
    }
    // The factors 0.7 and 1.3 put some limits between multiples of the spacing; the others fall
    // exactly on them.
    const double minDist = pick(0, 12) * spacing * (pick(0, 1) ? 1.0 : 0.7);
    const double radius = pick(0, 10) * spacing * (pick(0, 1) ? 1.0 : 1.3);
    reasons.Add(ExpectCheckAsPlain(*level.list, minDist, radius, "seed " + std::to_string(seed)));
  }
  EXPECT_GT(reasons.nearBody, 0);
  EXPECT_GT(reasons.fartherNearby, 0);
  EXPECT_GT(reasons.nextToAnother, 0);
}

TEST(TerminationCheck, TerminationListedTwiceKeepsBothEntriesAndItsEndpointFlag)
{
  // Listed twice after a second search: the entries are the same termination,
  // not two terminations in contact, so none is dropped and the flag stays.
  HandLevel level;
  Compartment* body = level.Add(0, 0, 0);
  Compartment* a = level.Add(20, 0, 0);
  Compartment* b = level.Add(40, 0, 0);
  level.MakeBody(body);
  for (Compartment* t : {a, b, a, b})
  {
    t->flags |= ENDPOINT;
    level.list->ButtonCompList.push_back(t);
  }
  // With both limits 0, no termination is dropped for being near the body or for a farther
  // compartment. The repeated entries must not count as contact either.
  const std::string printed = ExpectCheckAsPlain(*level.list, 0.0, 0.0, "twice");
  EXPECT_EQ(Ids(level.list->ButtonCompList), (std::vector<int>{a->id, b->id, a->id, b->id}));
  EXPECT_TRUE(a->flags & ENDPOINT);
  EXPECT_TRUE(b->flags & ENDPOINT);
  // The count includes both copies of each entry.
  EXPECT_EQ(printed, "Finally detected 4 dendrite terminations\n");
}

TEST(TerminationSearch, PlateauIsATerminationForTheStrictSearchOnlyAndUnreachedAreFlagged)
{
  struct Case
  {
    Search search;
    std::vector<bool> terminations; // of a, b, c
    std::string lastLine;
  };
  const std::vector<Case> cases = {
      {Search::Strict27, {true, true, false},
       "Detected 2 dendrite terminations using a 27 neigbourhood (>)."},
      {Search::Sharp27, {false, false, false},
       "Detected 0 dendrite terminations using 27 neigbours and sharp distance (>=)."},
      {Search::Face6, {true, true, false}, "Detected 2 LokalMaxima using 6 neigbourhood.."},
  };
  for (const Case& k : cases)
  {
    HandLevel level;
    // a and b are joined and differ only in x, so they are face neighbours, and both at distance
    // 10 they form a plateau. c is not joined and keeps its default distance, which every search
    // must treat as unreached.
    Compartment* a = level.Add(1, 1, 1);
    Compartment* b = level.Add(2, 1, 1);
    Compartment* c = level.Add(9, 9, 9);
    HandLevel::Join(a, b);
    a->distance = b->distance = 10;
    // ENDPOINT is preset on c so the test shows the searches clear it for an unreached
    // compartment.
    c->flags |= ENDPOINT;
    CoutCapture out;
    RunSearch(*level.list, k.search);
    const auto lines = Lines(out.Text());
    const std::vector<bool> got = {(a->flags & ENDPOINT) != 0, (b->flags & ENDPOINT) != 0,
                                   (c->flags & ENDPOINT) != 0};
    EXPECT_EQ(got, k.terminations);
    EXPECT_TRUE(c->flags & NOTCONNECTED);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), k.lastLine);
    // Only the two 27-neighbour searches print the not-connected notice, and only once however
    // many compartments are unreached.
    const bool reportsUnreached = k.search != Search::Face6;
    EXPECT_EQ(Count(out.Text(), "Threre are compartments which are not connected to the "
                                "cellbody, they should be deleted!\n"),
              reportsUnreached ? 1 : 0);
  }
}

// Finest levels read their neighbour records through the voxel grid; the
// searches look the neighbours up there. Distances with
// many ties and some unreached compartments; both ways of counting bits; and
// lists that leave out some compartments still recorded as neighbours.
TEST(TerminationSearch, EverySearchOnFinestShapesFindsWhatAskingEachNeighbourKindFinds)
{
  std::mt19937 random(5);
  int gridded = 0;
  for (shapes::Kind kind : {shapes::Kind::Blobs, shapes::Kind::BranchedTubes})
    for (Search search : {Search::Strict27, Search::Sharp27, Search::Face6})
      for (BitCounting counting : {BitCounting::Fastest, BitCounting::Portable})
        for (bool leaveOut : {false, true})
        {
          // A fresh level for each run, because the previous search rewrote flags and filled the
          // termination list.
          FinestLevel level = levels::Finest(shapes::Make(kind, 2));
          std::list<Compartment*>& listed = level.list->compartments;
          std::uniform_int_distribution<int> distance(0, 12);
          for (Compartment* c : listed)
          {
            const int d = distance(random);
            // A draw of 0 becomes Unreached, about one in thirteen.
            c->distance = d == 0 ? Compartment::Unreached : d;
            c->flags &= ~(ENDPOINT | NOTCONNECTED);
            gridded += c->connections.GridOfRecords() != VoxelGrid::NoGrid;
          }
          std::list<Compartment*> leftOut;
          if (leaveOut)
          {
            // Compartments with id % 5 == 1 leave the list but stay recorded as neighbours of
            // others. The searches must still see them through the grid and the same results must
            // follow.
            for (auto it = listed.begin(); it != listed.end();)
              if ((*it)->id % 5 == 1)
              {
                leftOut.push_back(*it);
                it = listed.erase(it);
              }
              else
                ++it;
          }
          // Computed before the search, since the search writes the flags it reads.
          const PlainSearchResult expected = PlainSearch(*level.list, search);
          {
            CoutCapture quiet;
            RunSearch(*level.list, search, counting);
          }
          std::vector<int> flags;
          for (const Compartment* c : listed)
            flags.push_back(c->flags);
          const std::vector<Compartment*> got(level.list->ButtonCompList.begin(),
                                              level.list->ButtonCompList.end());
          const std::string what =
              shapes::Name(kind) + " search " + std::to_string(int(search)) +
              (leaveOut ? " some left out" : "");
          EXPECT_EQ(got, expected.terminations) << what;
          EXPECT_EQ(flags, expected.flags) << what;
          level.list->ButtonCompList.clear();
          // Puts the removed compartments back into the level's list.
          listed.splice(listed.end(), leftOut);
        }
  EXPECT_GT(gridded, 0);
}

TEST(TerminationSearchFault, DistancesFrom30000OnAreReachedForEverySearch)
{
  // Distances of 30000 and more used to count as unreached.
  for (int distance : {30000, 30001, 2000000})
  {
    HandLevel level;
    Compartment* a = level.Add(1, 1, 1);
    a->distance = distance;
    CoutCapture out;
    level.list->SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
    level.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
    level.list->SearchLokalMaximaOfDistance6AndCreateButtonCompList();
    // A lone compartment has no neighbour to disqualify it, and each of the three searches appends
    // it once.
    EXPECT_EQ(Ids(level.list->ButtonCompList), (std::vector<int>{a->id, a->id, a->id}));
    EXPECT_FALSE(a->flags & NOTCONNECTED);
    EXPECT_EQ(out.Text().find("not connected"), std::string::npos);
  }
}

TEST(TerminationSearch, FaceSearchIgnoresAFartherEdgeNeighbour)
{
  HandLevel level;
  Compartment* a = level.Add(1, 1, 1);
  // Differs from a in x and y, so it is an edge neighbour, not a face neighbour.
  Compartment* edge = level.Add(2, 2, 1);
  HandLevel::Join(a, edge);
  a->distance = 10;
  edge->distance = 14;
  CoutCapture out;
  level.list->SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  // The face search skips the farther edge neighbour, so a is a termination. The edge compartment
  // is farther than its only neighbour and counts in both searches.
  EXPECT_EQ(Ids(level.list->ButtonCompList), (std::vector<int>{a->id, edge->id}));
  level.list->ButtonCompList.clear();
  level.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  EXPECT_EQ(Ids(level.list->ButtonCompList), std::vector<int>{edge->id});
}

TEST(TerminationSearch, BodyAloneIsATerminationAndASecondSearchAppendsAgain)
{
  FinestLevel level = levels::Finest(3, 3, 3, {{1, 1, 1}}, {1, 1, 1});
  Compartment* body = level.list->bodyCompartment;
  ASSERT_NE(body, nullptr);
  CoutCapture out;
  level.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  level.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  EXPECT_EQ(Ids(level.list->ButtonCompList), (std::vector<int>{body->id, body->id}));
  // The printed count is the list size after appending, so the second search reports 2.
  EXPECT_EQ(out.Text(), "Detected 1 dendrite terminations using a 27 neigbourhood (>).\n"
                        "Detected 2 dendrite terminations using a 27 neigbourhood (>).\n");
}

namespace
{
std::vector<int> progressCalls;
int RecordProgress(int percentage)
{
  // Records every percentage and returns 0 each time.
  progressCalls.push_back(percentage);
  return 0;
}
} // namespace

TEST(TerminationSearch, StrictSearchReportsProgressEveryEleventhCompartmentTheOthersEveryOne)
{
  HandLevel level;
  level.list->callback = RecordProgress;
  for (int i = 0; i < 25; ++i)
    level.Add(2 * i, 0, 0)->distance = i;
  CoutCapture out;
  progressCalls.clear();
  level.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  // The strict search reports after every 11th of the 25 compartments: 11/25 = 44 and 22/25 = 88;
  // the last three give no report.
  EXPECT_EQ(progressCalls, (std::vector<int>{44, 88}));
  progressCalls.clear();
  level.list->SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  ASSERT_EQ(progressCalls.size(), 25u);
  // The sharp search reports after each compartment, from 1/25 = 4 up to 25/25 = 100.
  EXPECT_EQ(progressCalls.front(), 4);
  EXPECT_EQ(progressCalls.back(), 100);
  progressCalls.clear();
  level.list->SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  EXPECT_EQ(progressCalls.size(), 25u);
}

TEST(TerminationCheck, LimitsAreExclusiveNearTheBodyAndInclusiveForTheFartherCompartment)
{
  // Spacing 0.5: termination t 8 voxels from the body (4.0), a farther
  // compartment f 4 voxels from t (2.0).
  struct Case
  {
    double minDist, radius;
    bool kept;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {4.0, 2.0, true, nullptr},
      {4.0000001, 2.0, false, "to tight at cellbody"},
      {4.0, 2.0000001, false, "qm distance is bigger"},
      // Too close to the body is tested first.
      {4.5, 3.0, false, "to tight at cellbody"},
  };
  for (const Case& k : cases)
  {
    HandLevel level(64, 0.5);
    Compartment* body = level.Add(10, 10, 10);
    Compartment* t = level.Add(18, 10, 10);
    Compartment* f = level.Add(18, 14, 10);
    // Farther in distance but 2.5 away, so it lies inside only the 3.0 radius, and in that case
    // the near-body rule drops t first.
    level.Add(18, 10, 15)->distance = 500; // 2.5 away
    level.MakeBody(body);
    t->distance = 80;
    f->distance = 81;
    t->flags |= ENDPOINT;
    level.list->ButtonCompList.push_back(t);
    // At radius 2.0, f exactly 2.0 away does not count; any radius above 2.0 reaches it.
    EXPECT_EQ(level.list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(t, k.radius),
              k.radius > 2.0 ? 1 : 0);
    const std::string printed = ExpectCheckAsPlain(*level.list, k.minDist, k.radius, "limits");
    // t at exactly minDist 4.0 is kept, and the smallest step above drops it.
    EXPECT_EQ(level.list->ButtonCompList.size(), k.kept ? 1u : 0u) << k.minDist << " " << k.radius;
    EXPECT_EQ((t->flags & ENDPOINT) != 0, k.kept);
    if (k.reason != nullptr)
    {
      EXPECT_EQ(Count(printed, k.reason), 1) << printed;
      // The message names the dropped compartment's id right after its heading.
      EXPECT_EQ(Count(printed, "Compartment:\n" + std::to_string(t->id)), 1) << printed;
    }
  }
}

TEST(TerminationCheck, FartherCompartmentThatIsUnconnectedOrNotFartherDoesNotDisqualify)
{
  HandLevel level;
  Compartment* body = level.Add(0, 0, 0);
  Compartment* t = level.Add(30, 0, 0);
  Compartment* same = level.Add(31, 0, 0);
  Compartment* unconnected = level.Add(30, 1, 0);
  level.MakeBody(body);
  t->distance = 100;
  same->distance = 100;
  unconnected->distance = 30000;
  unconnected->flags |= NOTCONNECTED;
  // `same` has an equal distance, not a larger one, and `unconnected` is larger but flagged, so
  // neither counts. Clearing the flag makes the latter count.
  EXPECT_EQ(level.list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(t, 5.0), 0);
  unconnected->flags &= ~NOTCONNECTED;
  EXPECT_EQ(level.list->CheckIfThereIsInTheRNeigbourHoodABiggerDistance(t, 5.0), 1);
}

// The same on a finest level, whose check looks the compartments up on its
// voxel grid.
TEST(TerminationCheck, OnTheVoxelGridAFartherUnconnectedCompartmentDoesNotDisqualify)
{
  for (bool unconnected : {true, false})
  {
    FinestLevel level =
        levels::Finest(8, 1, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {0, 0, 0});
    Compartment* t = levels::At(*level.list, 3, 0, 0);
    Compartment* far = levels::At(*level.list, 4, 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(far, nullptr);
    ASSERT_NE(level.list->voxelGrid, VoxelGrid::NoGrid);
    t->distance = 100;
    far->distance = 30000;
    if (unconnected)
      far->flags |= NOTCONNECTED;
    level.list->ButtonCompList = {t};
    CoutCapture quiet;
    level.list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(0.0, 2.0);
    EXPECT_EQ(Ids(level.list->ButtonCompList),
              unconnected ? std::vector<int>{t->id} : std::vector<int>{})
        << (unconnected ? "unconnected" : "connected");
  }
}

TEST(TerminationCheck, OfTwoTerminationsInContactTheEarlierStaysTwoVoxelsApartBothStay)
{
  struct Case
  {
    int dx, dy, dz;
    bool secondStays;
  };
  // One-voxel offsets cover face, edge and corner contact and a negative direction; two voxels
  // apart, including diagonally, is no contact.
  const std::vector<Case> cases = {{1, 0, 0, false}, {1, 1, 0, false}, {1, 1, 1, false},
                                   {0, 0, -1, false}, {2, 0, 0, true},  {0, 2, 0, true},
                                   {2, 1, 0, true}};
  for (const Case& k : cases)
  {
    for (bool laterFirst : {false, true})
    {
      HandLevel level;
      Compartment* body = level.Add(0, 0, 0);
      Compartment* a = level.Add(30, 30, 30);
      Compartment* b = level.Add(30 + k.dx, 30 + k.dy, 30 + k.dz);
      level.MakeBody(body);
      // Swapping the order shows the earlier list entry stays whatever its coordinates.
      Compartment* first = laterFirst ? b : a;
      Compartment* second = laterFirst ? a : b;
      for (Compartment* t : {first, second})
      {
        t->flags |= ENDPOINT;
        level.list->ButtonCompList.push_back(t);
      }
      const std::string printed = ExpectCheckAsPlain(*level.list, 0.0, 0.0, "contact");
      std::vector<int> expected{first->id};
      if (k.secondStays)
        expected.push_back(second->id);
      EXPECT_EQ(Ids(level.list->ButtonCompList), expected) << k.dx << k.dy << k.dz;
      EXPECT_TRUE(first->flags & ENDPOINT);
      EXPECT_EQ((second->flags & ENDPOINT) != 0, k.secondStays);
      if (!k.secondStays)
      {
        // The only message is the drop of the second entry, followed by the final count.
        EXPECT_EQ(printed, "Compartment:\n" + std::to_string(second->id) +
                               "\nis not meaningfull because to tight to another one.\n"
                               "Finally detected 1 dendrite terminations\n");
      }
    }
  }
}

TEST(TerminationCheck, LargerLaterTerminationDropsASmallerEarlierOne)
{
  // The limit is twice the x size of the termination at hand, so a wide one
  // standing later reaches an earlier narrow one that did not reach it.
  HandLevel level;
  Compartment* body = level.Add(0, 0, 0);
  Compartment* narrow = level.Add(20, 20, 20);             // centre 20.5
  Compartment* wide = level.Add(22, 19, 19, 4, 4, 4);      // centre 24, 3.5 away
  level.MakeBody(body);
  // Narrow (size 1) has a limit of 2, which does not reach 3.5 away, while wide (size 4) has a
  // limit of 8, which does. So the wide entry, checked second, drops the narrow one.
  for (Compartment* t : {narrow, wide})
  {
    t->flags |= ENDPOINT;
    level.list->ButtonCompList.push_back(t);
  }
  ExpectCheckAsPlain(*level.list, 0.0, 0.0, "sizes");
  EXPECT_EQ(Ids(level.list->ButtonCompList), std::vector<int>{wide->id});
  EXPECT_FALSE(narrow->flags & ENDPOINT);
}

TEST(TerminationCheck, DistancesAfterTheCheckAreAFreshChamferTransform)
{
  FinestLevel level = levels::Finest(shapes::Make(shapes::Kind::BranchedTubes, 7));
  {
    CoutCapture quiet;
    level.list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  }
  const std::vector<Compartment*> found(level.list->ButtonCompList.begin(),
                                        level.list->ButtonCompList.end());
  for (Compartment* c : level.list->compartments)
    c->distance -= 3; // disturbed: the check must not start from these
  {
    CoutCapture quiet;
    EXPECT_EQ(level.list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(5.0, 3.0), 0);
  }
  std::vector<int> checked;
  for (const Compartment* c : level.list->compartments)
    checked.push_back(c->distance);
  {
    CoutCapture quiet;
    level.list->ResetDistancesFromBody();
    level.list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  }
  std::vector<int> fresh;
  for (const Compartment* c : level.list->compartments)
    fresh.push_back(c->distance);
  EXPECT_EQ(checked, fresh);
  // Shows these limits dropped at least one termination, so the flag check below covers both kept
  // and dropped entries.
  ASSERT_GT(found.size(), level.list->ButtonCompList.size());
  for (Compartment* c : found)
  {
    const bool kept = std::find(level.list->ButtonCompList.begin(), level.list->ButtonCompList.end(),
                                c) != level.list->ButtonCompList.end();
    EXPECT_EQ((c->flags & ENDPOINT) != 0, kept) << c->id;
  }
}

TEST(TerminationCheck, CheckWithoutBodyReturnsOneWithAMessageInsteadOfANullDereference)
{
  HandLevel level;
  Compartment* t = level.Add(3, 3, 3);
  t->flags |= ENDPOINT;
  level.list->ButtonCompList.push_back(t);
  testing::internal::CaptureStderr();
  CoutCapture out;
  // Without a body the check returns 1 and writes its message to stderr. It prints nothing on cout
  // and leaves the list and the flag unchanged.
  EXPECT_EQ(level.list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(20.0, 5.0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(Ids(level.list->ButtonCompList), std::vector<int>{t->id});
  EXPECT_TRUE(t->flags & ENDPOINT);
}
