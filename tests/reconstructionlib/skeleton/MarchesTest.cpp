/*
 * Drives the downhill marches of Compartment over small hand-built graphs. Field makes voxel
 * compartments with chosen distances and wires them as mutual neighbours by kind. Each test runs
 * marches from a start, then reads back the BIFURCATION flags, the recorded passings and the
 * counts. Marches that record passings change what later marches see, so several tests run one
 * march first and check a second against its marks. The cases cover ties between kinds, dead ends,
 * six-neighbour marches, a start that is its own target, and paths of more than 30000 steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

namespace {

using fixtures::Ints;

// Voxel compartments with distances set by hand, wired at both ends.
class Field
{
public:
  // The cube is 4 voxels on a side with unit spacing; Vector entries are indexed from 1, so
  // spacing fills entries 1 to 3.
  Field() : cube(3)
  {
    Vector<double> spacing(3);
    spacing[1] = spacing[2] = spacing[3] = 1.0;
    cube.SetCubeSizeAndSpaceing(Ints(4, 4, 4), spacing);
    cube.MallocCube();
  }
  // Field owns every compartment that Make returns, so pointers from Make, Chain and Descent are
  // only valid while the Field lives.
  ~Field()
  {
    for (Compartment* c : comps)
      delete c;
  }

  // Every compartment is one voxel at the origin, so position plays no part in these tests; what
  // steers a march is the distance set here and the wiring from Join.
  Compartment* Make(int distance)
  {
    Compartment* c = new Compartment(&cube, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
    c->distance = distance;
    comps.push_back(c);
    return c;
  }

  // b is a's neighbour of that kind, and a is b's of the opposite kind.
  static void Join(Compartment* a, Compartment* b, int kind)
  {
    a->SetNeigbour(b, kind);
    b->SetNeigbour(a, ConnectionKinds::OppositeKind(kind));
  }

  // Compartments of the given distances, each the kind neighbour of the one before.
  std::vector<Compartment*> Chain(const std::vector<int>& distances, int kind)
  {
    std::vector<Compartment*> chain;
    // Each compartment after the first is joined to the one just before, e.g. Chain({30, 20, 10,
    // 0}, 18) is a descent of three steps of kind 18.
    for (int d : distances) {
      chain.push_back(Make(d));
      if (chain.size() > 1)
        Join(chain[chain.size() - 2], chain.back(), kind);
    }
    return chain;
  }

  // n + 1 compartments with distances n .. 0, each stepping down to the next.
  std::vector<Compartment*> Descent(int n)
  {
    // Descent(3) gives distances 3, 2, 1, 0, so a march from the front takes n steps to the back.
    std::vector<int> distances(n + 1);
    for (int i = 0; i <= n; ++i)
      distances[i] = n - i;
    return Chain(distances, 18);
  }

private:
  DataCube cube;
  std::vector<Compartment*> comps;
};

// A compartment counts as marked once a march has set its BIFURCATION flag.
bool Marked(const Compartment* c) { return (c->flags & BIFURCATION) != 0; }

std::vector<Compartment*> Passing(const Compartment* c)
{
  // Copies the recorded passings into a vector so a test can compare them whole and in order.
  return {c->PassingThrough().begin(), c->PassingThrough().end()};
}

TEST(DownhillMarch, ChainToBodyMarksFirstStepAndBodyOnly)
{
  Field f;
  auto chain = f.Chain({30, 20, 10, 0}, 18);
  Compartment* start = chain[0];

  // Result 0 means the target was reached. A step marks the compartment it reaches when that
  // compartment already had at least as many passings as the one it left, which has just recorded
  // its own.
  EXPECT_EQ(start->MarchToAndAddPassingThroughs(chain[3]), 0);

  EXPECT_FALSE(Marked(chain[0]));
  EXPECT_TRUE(Marked(chain[1]));  // 0 >= 0
  EXPECT_FALSE(Marked(chain[2])); // 0 < 1
  EXPECT_TRUE(Marked(chain[3]));  // the target
  EXPECT_TRUE(Passing(chain[0]).empty());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Passing(chain[i]), std::vector<Compartment*>{start}) << i;
    EXPECT_EQ(chain[i]->GetNrOfPassingThrough(), 1) << i;
  }
}

TEST(DownhillMarch, SecondPathJoiningAtLeastAsUsedCompartmentMarksTheJunction)
{
  Field f;
  auto chain = f.Chain({30, 20, 10, 0}, 18);
  auto branch = f.Chain({25, 15}, 20);
  // branch[1] steps into chain[2] with kind 20, so the second march joins the first path there.
  Field::Join(branch[1], chain[2], 20);

  ASSERT_EQ(chain[0]->MarchToAndAddPassingThroughs(chain[3]), 0);
  // chain[2] has one passing from the first march and branch[1] has just got its first, so 1 >= 1
  // marks the junction; chain[1] lies off the second path and keeps one.
  ASSERT_EQ(branch[0]->MarchToAndAddPassingThroughs(chain[3]), 0);

  EXPECT_TRUE(Marked(branch[1]));
  EXPECT_TRUE(Marked(chain[2])); // 1 >= 1
  EXPECT_EQ(Passing(chain[2]), (std::vector<Compartment*>{chain[0], branch[0]}));
  EXPECT_EQ(chain[3]->GetNrOfPassingThrough(), 2);
  EXPECT_EQ(chain[1]->GetNrOfPassingThrough(), 1);
}

TEST(DownhillMarch, MarchToNextStopsAfterAtLeastOneStepAtAFlaggedCompartment)
{
  Field f;
  auto chain = f.Chain({30, 20, 10, 0}, 18);
  ASSERT_EQ(chain[0]->MarchToAndAddPassingThroughs(chain[3]), 0);

  std::list<Compartment*> path;
  // After that march, only chain[1] carries BIFURCATION before the target, so the walk stops
  // there; the start is not put on the path.
  EXPECT_EQ(chain[0]->MarchToNext(BIFURCATION, path), chain[1]);
  EXPECT_EQ(path, std::list<Compartment*>{chain[1]});

  // The start's own flag does not stop the march.
  path.clear();
  EXPECT_EQ(chain[1]->MarchToNext(BIFURCATION, path), chain[3]);
  EXPECT_EQ(path, (std::list<Compartment*>{chain[2], chain[3]}));

  int sum = -1;
  // The sum comes to 10 here, the fall in distance from 30 to 20; from chain[1] to the target it
  // is 20.
  EXPECT_EQ(chain[0]->MarchtToNextAndMeasureDistance(BIFURCATION, sum), chain[1]);
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(chain[1]->MarchtToNextAndMeasureDistance(BIFURCATION, sum), chain[3]);
  EXPECT_EQ(sum, 20);
}

TEST(DownhillMarch, TiesGoToTheFirstKindInKindOrderAndStrictlyLowerWins)
{
  struct Case
  {
    bool six;
    int firstKind, firstDistance; // wired first
    int secondKind, secondDistance;
    int expectedKind;
  };
  // Columns are: six-neighbour march or not, first kind and distance, second kind and distance,
  // and the expected kind. The first four rows tie at distance 5, and the lower kind wins
  // whichever was wired first. Row five takes kind 34 at distance 4 over kind 9 at 5. In row six,
  // the six-neighbour march passes over kind 12 at distance 1 and takes kind 18.
  const Case cases[] = {
    {false, 17, 5, 12, 5, 12}, {false, 12, 5, 17, 5, 12}, {true, 25, 5, 18, 5, 18},
    {true, 18, 5, 25, 5, 18},  {false, 9, 5, 34, 4, 34},  {true, 18, 5, 12, 1, 18},
  };
  for (const Case& c : cases) {
    Field f;
    Compartment* centre = f.Make(10);
    Compartment* a = f.Make(c.firstDistance);
    Compartment* b = f.Make(c.secondDistance);
    Field::Join(centre, a, c.firstKind);
    Field::Join(centre, b, c.secondKind);
    // Both neighbours carry ENDPOINT, so MarchToNext stops at whichever one it steps to.
    a->flags |= ENDPOINT;
    b->flags |= ENDPOINT;
    Compartment* expected = c.expectedKind == c.firstKind ? a : b;

    std::list<Compartment*> path;
    Compartment* reached =
        c.six ? centre->MarchToNext6(ENDPOINT, path) : centre->MarchToNext(ENDPOINT, path);
    EXPECT_EQ(reached, expected) << c.firstKind << " " << c.secondKind;

    // The target walks take the same step.
    const int result =
        c.six ? centre->MarchTo6(expected) : centre->MarchToAndAddPassingThroughs(expected);
    EXPECT_EQ(result, 0) << c.firstKind << " " << c.secondKind;
    EXPECT_EQ(expected->GetNrOfPassingThrough(), 1);
  }
}

TEST(DownhillMarch, DeadEndFailsEveryMarchAtOnceAndLeavesPathUnchanged)
{
  Field f;
  Compartment* start = f.Make(10);
  Compartment* level = f.Make(10);
  Compartment* higher = f.Make(11);
  Compartment* body = f.Make(0);
  // level has the same distance and higher a larger one, so start has no strictly lower neighbour.
  Field::Join(start, level, 18);
  Field::Join(start, higher, 25);

  std::list<Compartment*> path{body};
  EXPECT_EQ(start->MarchToNext(BIFURCATION, path), nullptr);
  EXPECT_EQ(start->MarchToNext6(BIFURCATION, path), nullptr);
  EXPECT_EQ(path, std::list<Compartment*>{body});
  int sum = -1;
  EXPECT_EQ(start->MarchtToNextAndMeasureDistance(BIFURCATION, sum), nullptr);
  EXPECT_EQ(sum, 0);
  // The three target marches report failure as 1.
  EXPECT_EQ(start->MarchToAndAddPassingThroughs(body), 1);
  EXPECT_EQ(start->MarchTo6(body), 1);
  EXPECT_EQ(start->MarchToCalcNrOfPasingThrouhAndDetectBifurations(body), 1);
  EXPECT_FALSE(Marked(body));
  EXPECT_EQ(body->GetNrOfPassingThrough(), 0);
}

TEST(DownhillMarch, SixNeighbourMarchesIgnoreEdgeAndCornerNeighbours)
{
  Field f;
  // The six-neighbour march does not take kind 19 and fails with 1, while the full march follows
  // it; both take kind 34.
  auto edgeChain = f.Chain({20, 10, 0}, 19);
  EXPECT_EQ(edgeChain[0]->MarchTo6(edgeChain[2]), 1);
  EXPECT_EQ(edgeChain[0]->MarchToAndAddPassingThroughs(edgeChain[2]), 0);

  auto faceChain = f.Chain({20, 10, 0}, 34);
  EXPECT_EQ(faceChain[0]->MarchTo6(faceChain[2]), 0);
  EXPECT_TRUE(Marked(faceChain[1]));
  EXPECT_TRUE(Marked(faceChain[2]));
}

TEST(DownhillMarch, StartThatIsTheTargetIsRecordedOnceAndMarked)
{
  Field f;
  Compartment* body = f.Make(0);
  // A start that is its own target records itself once and is marked.
  EXPECT_EQ(body->MarchToAndAddPassingThroughs(body), 0);
  EXPECT_EQ(Passing(body), std::vector<Compartment*>{body});
  EXPECT_TRUE(Marked(body));
}

TEST(DownhillMarch, BifurcationCountingUsesTheRecordedCountsWithoutRecording)
{
  Field f;
  auto chain = f.Chain({30, 20, 10, 0}, 18);
  // Counts are set directly through CompartmentAsides, so no recording march is needed first.
  const int counts[] = {0, 2, 1, 5};
  for (int i = 0; i < 4; ++i)
    CompartmentAsides::Get(chain[i]).nrOfPassingThrough = counts[i];

  EXPECT_EQ(chain[0]->MarchToCalcNrOfPasingThrouhAndDetectBifurations(chain[3]), 0);

  EXPECT_TRUE(Marked(chain[1])); // 2 >= 0
  EXPECT_EQ(chain[1]->GetNrOfBifurcation(), 1);
  EXPECT_FALSE(Marked(chain[2])); // 1 < 2
  EXPECT_EQ(chain[2]->GetNrOfBifurcation(), 0);
  EXPECT_TRUE(Marked(chain[3]));
  EXPECT_EQ(chain[3]->GetNrOfBifurcation(), 2); // 5 >= 1, and the target
  // This march only reads counts: no passing list is filled and every count stays as set.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(chain[i]->PassingThrough().empty());
    EXPECT_EQ(chain[i]->GetNrOfPassingThrough(), counts[i]);
  }
}

TEST(DownhillMarchFault, MarchOfMoreThan30000StepsStillReachesItsGoal)
{
  // A step limit of 30000 used to lose every path longer than that.
  Field f;
  // Makes 30003 compartments with distances 30002 down to 0; the last carries BODY so the flag
  // marches stop there.
  auto descent = f.Descent(30002);
  Compartment* body = descent.back();
  body->flags |= BODY;
  // Paths just above and just below 30000 steps are both checked.
  for (int first : {0, 1, 2, 3}) {  // 30002 down to 29999 steps from the body
    const std::size_t steps = 30002 - first;
    Compartment* start = descent[first];
    std::list<Compartment*> path;
    EXPECT_EQ(start->MarchToNext(BODY, path), body);
    EXPECT_EQ(path.size(), steps);
    path.clear();
    EXPECT_EQ(start->MarchToNext6(BODY, path), body);
    int sum = 0;
    EXPECT_EQ(start->MarchtToNextAndMeasureDistance(BODY, sum), body);
    // Each step falls by one in distance, so the sum equals the step count.
    EXPECT_EQ(sum, static_cast<int>(steps));
    EXPECT_EQ(start->MarchToCalcNrOfPasingThrouhAndDetectBifurations(body), 0);
    EXPECT_EQ(start->MarchTo6(body), 0);
    EXPECT_EQ(start->MarchToAndAddPassingThroughs(body), 0);
  }
}

}  // namespace
