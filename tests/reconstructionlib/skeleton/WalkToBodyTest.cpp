/*
 * Tests of WalkFromButtonsToBodyAndCreateNeuronStructure on small voxel layouts built with
 * levels::Finest. Each test fills ButtonCompList with termination compartments, runs the walk with
 * cout captured, and checks the graph it leaves behind. The cell body structure (type 1) owns a
 * root link at the body compartment, dendrites (type 2) join link to link, buttons (type 3) hang
 * from the nearest link, and the link compartments are gathered in LinkCompList. Failing cases
 * check the return of 1 and what stays unbuilt. A last test runs the whole pipeline on generated
 * shapes and walks the tree from the body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"
#include "tests/reconstructionlib/LevelFixtures.h"

using levels::At;
using levels::FinestLevel;
using plain::CoutCapture;

namespace
{
using Path = std::vector<const Compartment*>;

// Copies a structure's geometricComps in order, so EXPECT_EQ compares whole paths, direction
// included.
Path PathOf(const Structure* s)
{
  return Path(s->geometricComps.begin(), s->geometricComps.end());
}

std::vector<Structure*> Distal(const Link* l)
{
  return std::vector<Structure*>(l->distalStructures.begin(), l->distalStructures.end());
}

// Voxels along x on the row y = 2, z = 2, both ends included: Line(1, 7) gives seven voxels, (1,
// 2, 2) to (7, 2, 2).
std::vector<std::tuple<int, int, int>> Line(int from, int to)
{
  std::vector<std::tuple<int, int, int>> line;
  for (int x = from; x <= to; ++x)
    line.emplace_back(x, 2, 2);
  return line;
}

// Runs the walk with cout captured for its whole length and returns its result, 0 on success and 1
// in the failing tests below; the captured text is handed back only when `printed` is given.
int Walk(CompartmentList& list, std::string* printed = nullptr)
{
  CoutCapture out;
  const int result = list.WalkFromButtonsToBodyAndCreateNeuronStructure();
  if (printed != nullptr)
    *printed = out.Text();
  return result;
}
} // namespace

TEST(WalkToBody, StraightChainGivesButtonOnFirstStepAndOneDendriteToTheBody)
{
  // t = x 1, c1 = x 2, ..., body = x 7.
  FinestLevel level = levels::Finest(9, 5, 5, Line(1, 7), {7, 2, 2});
  CompartmentList& list = *level.list;
  Compartment* t = At(list, 1, 2, 2);
  Compartment* c1 = At(list, 2, 2, 2);
  Compartment* body = list.bodyCompartment;
  ASSERT_EQ(body, At(list, 7, 2, 2));
  t->flags |= ENDPOINT;
  list.ButtonCompList.push_back(t);
  for (Compartment* c : list.compartments)
    c->distance = 5; // stale: the walk computes its own distances
  std::string printed;
  ASSERT_EQ(Walk(list, &printed), 0);

  // Built by scanning list.compartments, so the vector comparison checks LinkCompList's order and
  // not only its members.
  std::vector<Compartment*> links;
  for (Compartment* c : list.compartments)
    if (c == c1 || c == body)
      links.push_back(c);
  EXPECT_EQ(std::vector<Compartment*>(list.LinkCompList.begin(), list.LinkCompList.end()), links);

  Structure* cell = list.cellBody;
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->type, 1);
  EXPECT_EQ(cell->compartment, body);
  EXPECT_EQ(body->GetStructure(), cell);
  Link* root = cell->distalLink;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, body->GetLink());
  EXPECT_EQ(root->compartment, body);
  EXPECT_EQ(root->proximalStructure, cell);
  ASSERT_EQ(root->distalStructures.size(), 1u);

  Structure* dendrite = root->distalStructures.front();
  EXPECT_EQ(dendrite->type, 2);
  EXPECT_EQ(dendrite->proximalLink, root);
  EXPECT_EQ(dendrite->distalLink, c1->GetLink());
  // The dendrite's path starts next to its distal link c1, leaves c1 out, and ends on the body,
  // which is the compartment of its proximal link. The button below keeps the same rule, its path
  // being c1 alone.
  EXPECT_EQ(PathOf(dendrite), (Path{At(list, 3, 2, 2), At(list, 4, 2, 2), At(list, 5, 2, 2),
                                    At(list, 6, 2, 2), body}));

  Link* first = c1->GetLink();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->proximalStructure, dendrite);
  ASSERT_EQ(first->distalStructures.size(), 1u);
  Structure* button = first->distalStructures.front();
  EXPECT_EQ(button->type, 3);
  EXPECT_EQ(button, t->GetStructure());
  EXPECT_EQ(button->compartment, t);
  EXPECT_EQ(button->proximalLink, first);
  EXPECT_EQ(button->distalLink, nullptr);
  EXPECT_EQ(PathOf(button), Path{c1});

  // The body comes first in the list, so the root link is joined before c1's.
  EXPECT_EQ(printed, "Create new button structure.....done\n"
                     "Create Cellbody!\n"
                     "Create list for links\n"
                     "The cellbody compartent is connected to root link and to the cellbody "
                     "structure\n"
                     "walk from button to nearest link and connect button via dendrite "
                     "structure with link\n"
                     "walk from link to link and connect them via a dendrite structure\n"
                     "Now connect cellbody structure with root link and vice versa\n"
                     "Finished reconstruction\n");
}

TEST(WalkToBody, TerminationNextToTheBodyHangsItsButtonOnTheRootLink)
{
  // The termination touches the body, so no link is made between them: the body is the only link
  // compartment and the button's path is the body alone. No ENDPOINT flag is set here; the entry
  // in ButtonCompList is enough.
  FinestLevel level = levels::Finest(5, 5, 5, Line(1, 2), {2, 2, 2});
  CompartmentList& list = *level.list;
  Compartment* t = At(list, 1, 2, 2);
  Compartment* body = list.bodyCompartment;
  list.ButtonCompList.push_back(t);
  ASSERT_EQ(Walk(list), 0);
  EXPECT_EQ(std::vector<Compartment*>(list.LinkCompList.begin(), list.LinkCompList.end()),
            std::vector<Compartment*>{body});
  Link* root = list.cellBody->distalLink;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Distal(root), std::vector<Structure*>{t->GetStructure()});
  EXPECT_EQ(t->GetStructure()->proximalLink, root);
  EXPECT_EQ(PathOf(t->GetStructure()), Path{body});
}

TEST(WalkToBody, TwoTerminationsMergingAboveTheBodyGetALinkWhereTheyMeet)
{
  // Stem from the body (0, 5) to m = (5, 5), arms to (8, 2) and (8, 8).
  std::vector<std::tuple<int, int, int>> y;
  for (int x = 0; x <= 5; ++x)
    y.emplace_back(x, 5, 2);
  // Each k adds one voxel to each arm, so the arms run (6, 4), (7, 3), (8, 2) and (6, 6), (7, 7),
  // (8, 8), joined only diagonally.
  for (int k = 1; k <= 3; ++k)
  {
    y.emplace_back(5 + k, 5 - k, 2);
    y.emplace_back(5 + k, 5 + k, 2);
  }
  FinestLevel level = levels::Finest(10, 11, 5, y, {0, 5, 2});
  CompartmentList& list = *level.list;
  Compartment* t1 = At(list, 8, 2, 2);
  Compartment* t2 = At(list, 8, 8, 2);
  // a1 and a2 are the neighbours of the terminations toward m, where each button's link is
  // expected, as c1 is in the straight chain.
  Compartment* a1 = At(list, 7, 3, 2);
  Compartment* a2 = At(list, 7, 7, 2);
  Compartment* m = At(list, 5, 5, 2);
  Compartment* body = list.bodyCompartment;
  list.ButtonCompList = {t1, t2};
  ASSERT_EQ(Walk(list), 0);

  // A set, because only membership is fixed here; the order is read from LinkCompList further
  // down.
  std::set<Compartment*> linkComps(list.LinkCompList.begin(), list.LinkCompList.end());
  EXPECT_EQ(linkComps, (std::set<Compartment*>{a1, a2, m, body}));
  // BIFURCATION is expected on exactly the link compartments and nowhere else.
  for (Compartment* c : list.compartments)
    EXPECT_EQ((c->flags & BIFURCATION) != 0, linkComps.count(c) == 1);

  EXPECT_EQ(Distal(a1->GetLink()), std::vector<Structure*>{t1->GetStructure()});
  EXPECT_EQ(Distal(a2->GetLink()), std::vector<Structure*>{t2->GetStructure()});
  EXPECT_EQ(PathOf(t1->GetStructure()), Path{a1});

  // m's distal dendrites stand in the order of their distal links in LinkCompList.
  std::vector<Compartment*> armOrder;
  for (Compartment* c : list.LinkCompList)
    if (c == a1 || c == a2)
      armOrder.push_back(c);
  const auto fromM = Distal(m->GetLink());
  ASSERT_EQ(fromM.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
  {
    EXPECT_EQ(fromM[i]->type, 2);
    EXPECT_EQ(fromM[i]->distalLink, armOrder[i]->GetLink());
    EXPECT_EQ(fromM[i]->proximalLink, m->GetLink());
    EXPECT_EQ(armOrder[i]->GetLink()->proximalStructure, fromM[i]);
  }
  // The arm dendrite holds (6, 4) and m, but not a1, the compartment of its distal link.
  EXPECT_EQ(PathOf(a1->GetLink()->proximalStructure), (Path{At(list, 6, 4, 2), m}));

  Link* root = list.cellBody->distalLink;
  ASSERT_EQ(root, body->GetLink());
  const auto fromRoot = Distal(root);
  ASSERT_EQ(fromRoot.size(), 1u);
  EXPECT_EQ(fromRoot[0]->distalLink, m->GetLink());
  EXPECT_EQ(m->GetLink()->proximalStructure, fromRoot[0]);
  EXPECT_EQ(PathOf(fromRoot[0]), (Path{At(list, 4, 5, 2), At(list, 3, 5, 2), At(list, 2, 5, 2),
                                       At(list, 1, 5, 2), body}));

  // Clearing the marks afterwards leaves the graph in place.
  EXPECT_EQ(list.ResetNrOfPassingThroughAndBifurcationFlag(), 0);
  for (Compartment* c : list.compartments)
  {
    EXPECT_FALSE(c->flags & BIFURCATION);
    EXPECT_EQ(c->GetNrOfPassingThrough(), 0);
  }
  EXPECT_EQ(m->GetLink()->distalStructures.size(), 2u);
  EXPECT_EQ(list.LinkCompList.size(), 4u);
  EXPECT_EQ(m->PassingThrough().size(), 2u);
}

TEST(WalkToBody, NoTerminationsGiveACellbodyWithoutDistalLink)
{
  // With an empty ButtonCompList the walk still succeeds and makes the cell body structure, but no
  // root link and no link compartments.
  FinestLevel level = levels::Finest(9, 5, 5, Line(1, 5), {1, 2, 2});
  CompartmentList& list = *level.list;
  ASSERT_EQ(Walk(list), 0);
  ASSERT_NE(list.cellBody, nullptr);
  EXPECT_EQ(list.cellBody->compartment, list.bodyCompartment);
  EXPECT_EQ(list.cellBody->distalLink, nullptr);
  EXPECT_TRUE(list.LinkCompList.empty());
}

// A list without a body compartment has nothing to walk to: the walk fails
// instead of following a null body.
TEST(WalkToBody, ListWithoutBodyFailsInsteadOfDereferencingNoBody)
{
  FinestLevel level = levels::Finest(9, 5, 5, Line(1, 5), {1, 2, 2});
  CompartmentList& list = *level.list;
  // The BODY flag is cleared along with the pointer, so no compartment is marked as the body.
  list.bodyCompartment->flags &= ~BODY;
  list.bodyCompartment = nullptr;
  Compartment* t = At(list, 5, 2, 2);
  t->flags |= ENDPOINT;
  list.ButtonCompList.push_back(t);
  EXPECT_EQ(Walk(list), 1);
  EXPECT_EQ(list.cellBody, nullptr);
}

TEST(WalkToBody, TerminationWithoutWayToTheBodyFailsWithItsDump)
{
  // The island at x 7 is not joined to the line holding the body.
  auto voxels = Line(1, 4);
  voxels.emplace_back(7, 2, 2);
  FinestLevel level = levels::Finest(9, 5, 5, voxels, {1, 2, 2});
  CompartmentList& list = *level.list;
  Compartment* end = At(list, 4, 2, 2);
  Compartment* island = At(list, 7, 2, 2);
  // end is walked first and succeeds, so its button structure exists when the island's walk fails;
  // nothing is built for the island and no cell body is made.
  list.ButtonCompList = {end, island};
  std::string printed;
  EXPECT_EQ(Walk(list, &printed), 1);
  // The output must begin with the button step, the failure message and the start of the island's
  // dump, up to its id line.
  const std::string expectedStart = "Create new button structure.....done\n"
                                    "Colud not find way for Termination Comp:\n"
                                    "----Compartment----\n"
                                    "id:" +
                                    std::to_string(island->id) + "\n";
  EXPECT_EQ(printed.substr(0, expectedStart.size()), expectedStart);
  std::ostringstream dump;
  // The dump is the compartment's operator<< output, and the printed text must end with it.
  dump << *island;
  EXPECT_EQ(printed.substr(printed.size() - dump.str().size()), dump.str());
  EXPECT_EQ(list.cellBody, nullptr);
  EXPECT_NE(end->GetStructure(), nullptr);
  EXPECT_EQ(island->GetStructure(), nullptr);
}

TEST(WalkToBody, WholePipelineOnShapesBuildsATreeReachingEveryButton)
{
  int allButtons = 0;
  // Four kinds with seeds 21 to 23 give twelve stacks.
  for (shapes::Kind kind : {shapes::Kind::BranchedTubes, shapes::Kind::YShape,
                            shapes::Kind::BodyWithTwigs, shapes::Kind::Blobs})
    for (unsigned seed = 21; seed <= 23; ++seed)
    {
      FinestLevel level = levels::Finest(shapes::Make(kind, seed));
      CompartmentList& list = *level.list;
      {
        // The button search, the pruning with limits 4.0 and 1.5 and the skeleton step run in this
        // order with their output muted; the walk then starts from the buttons that are left.
        CoutCapture quiet;
        list.SearchLokalMaximaOfDistance27AndCreateButtonCompList();
        list.CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(4.0, 1.5);
        list.extractSkeleton2();
      }
      const std::string what = shapes::Name(kind) + " seed " + std::to_string(seed);
      ASSERT_EQ(Walk(list), 0) << what;
      // Depth-first from the cell body: every structure once, every link's
      // distal structures pointing back at it.
      std::set<const Structure*> seen;
      std::vector<const Link*> todo;
      // A stack with no buttons left has no root link, and the loop below then counts 0.
      if (list.cellBody->distalLink != nullptr)
        todo.push_back(list.cellBody->distalLink);
      int buttons = 0;
      while (!todo.empty())
      {
        const Link* l = todo.back();
        todo.pop_back();
        for (const Structure* s : l->distalStructures)
        {
          // insert returns false on a second visit, so a structure reached twice, by a cycle or
          // from two links, fails here.
          EXPECT_TRUE(seen.insert(s).second) << what;
          EXPECT_EQ(s->proximalLink, l) << what;
          EXPECT_FALSE(s->geometricComps.empty()) << what;
          if (s->type == 3)
            ++buttons;
          else if (s->distalLink != nullptr)
          {
            EXPECT_EQ(s->distalLink->proximalStructure, s) << what;
            todo.push_back(s->distalLink);
          }
        }
      }
      // The number of buttons reached must equal the number ButtonCompList holds.
      EXPECT_EQ(buttons, static_cast<int>(list.ButtonCompList.size())) << what;
      allButtons += buttons;
    }
  // More than 24 over twelve stacks means above two buttons a stack on average, so the shapes are
  // not trivially small.
  EXPECT_GT(allButtons, 24);
}
