#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/reconstructionlib/LevelFixtures.h"
#include "tests/reconstructionlib/ListFixtures.h"

namespace
{
using levels::At;
using levels::Finest;
using levels::FinestLevel;
using Labels = std::list<int>;

// A straight line of five voxels along x from the body at x = 0.
FinestLevel Chain(double spacing = 1.0)
{
  return Finest(7, 3, 3, {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}}, {0, 1, 1},
                spacing);
}

// A stem of four voxels from the body at x = 0, forking at x = 3 into two
// diagonal branches of three voxels that never touch.
FinestLevel Y()
{
  return Finest(8, 9, 1,
                {{0, 4, 0}, {1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 3, 0}, {5, 2, 0}, {6, 1, 0},
                 {4, 5, 0}, {5, 6, 0}, {6, 7, 0}},
                {0, 4, 0});
}

std::string Quietly(FinestLevel& l, int (CompartmentList::*step)())
{
  plain::CoutCapture out;
  EXPECT_EQ((l.list->*step)(), 0);
  return out.Text();
}

void BuildModel(FinestLevel& l)
{
  plain::CoutCapture quiet;
  ASSERT_EQ(l.multi->CalcualteAndSetDistancesFromBodyCompartment_ShellModel(), 0);
}

TEST(ShellModel, ChainHasOneCompartmentPerShellAndLabelsGrowByOneNumberPerShell)
{
  FinestLevel l = Chain();
  ASSERT_EQ(l.list->CalcualteAndSetDistancesFromBodyCompartment_shellModel(), 0);
  EXPECT_EQ(l.list->nrOfShells, 5);  // one above the largest shell distance
  ASSERT_EQ(l.list->CalcualteAndSetIndex_shellModel(), 0);
  ASSERT_EQ(l.list->shellLists.size(), 6u);
  EXPECT_TRUE(l.list->shellLists[5].empty());
  for (int x = 0; x <= 4; ++x)
  {
    const Compartment* c = At(*l.list, x, 1, 1);
    EXPECT_EQ(c->shell.distance2, x);
    ASSERT_EQ(l.list->shellLists[x], std::list<Compartment*>{const_cast<Compartment*>(c)});
  }
  EXPECT_EQ(At(*l.list, 0, 1, 1)->GetShellIndex(), (Labels{0}));
  EXPECT_EQ(At(*l.list, 1, 1, 1)->GetShellIndex(), (Labels{1, 0}));
  EXPECT_EQ(At(*l.list, 2, 1, 1)->GetShellIndex(), (Labels{2, 1, 0}));
  EXPECT_EQ(At(*l.list, 4, 1, 1)->GetShellIndex(), (Labels{4, 3, 2, 1, 0}));
}

TEST(ShellModel, ChainCellBodyAt50PercentIsTheWholeChainHandedOutFarEndFirst)
{
  FinestLevel l = Chain(0.5);
  BuildModel(l);
  std::list<Vector<double>> points;
  plain::CoutCapture out;
  EXPECT_EQ(l.multi->DetectCellbody(&points, 50.0), 0);
  EXPECT_EQ(out.Text(), "Distanz:   1\n\n\nDistanz:   2\n\n\nDistanz:   3\n\n\n"
                        "Distanz:   4\n\n\nListe leer!1\nsind wir noch da?\n");
  for (int x = 1; x <= 4; ++x)
    EXPECT_TRUE(At(*l.list, x, 1, 1)->flags & CELLBODYCOMP) << x;
  EXPECT_FALSE(At(*l.list, 0, 1, 1)->flags & CELLBODYCOMP);
  ASSERT_EQ(points.size(), 4u);
  double x = 2.0;
  for (const Vector<double>& p : points)
  {
    ASSERT_EQ(p.length, 4);
    EXPECT_DOUBLE_EQ(p[1], x);
    EXPECT_DOUBLE_EQ(p[2], 0.5);
    EXPECT_DOUBLE_EQ(p[3], 0.5);
    EXPECT_DOUBLE_EQ(p[4], 0.25);  // a line one voxel thick: half the spacing
    x -= 0.5;
  }
}

TEST(ShellModel, YForkSplitsItsShellIntoTwoPiecesThatKeepTheStemAsTail)
{
  FinestLevel l = Y();
  BuildModel(l);
  const auto& shells = l.list->shellLists;
  ASSERT_EQ(shells.size(), 8u);
  ASSERT_EQ(shells[4].size(), 2u);
  EXPECT_EQ(At(*l.list, 3, 4, 0)->GetShellIndex(), (Labels{3, 2, 1, 0}));
  // The piece met first in the shell's list order gets the lower number.
  const Compartment* first = shells[4].front();
  const Compartment* second = shells[4].back();
  EXPECT_EQ(first->GetShellIndex(), (Labels{4, 3, 2, 1, 0}));
  EXPECT_EQ(second->GetShellIndex(), (Labels{5, 3, 2, 1, 0}));
  for (int s = 5; s <= 6; ++s)
    for (const Compartment* c : shells[s])
    {
      const bool upper = c->start[2] < 4;
      const Compartment* root = upper == (first->start[2] < 4) ? first : second;
      EXPECT_EQ(c->GetShellIndex().back(), 0);
      EXPECT_EQ(*std::next(c->GetShellIndex().begin(), s - 4), root->shell.FirstNumber());
    }
}

TEST(ShellModel, YCellBodyStopsAtTheForkAt50PercentAndTakesTheFirstPieceAt49)
{
  for (const double percent : {50.0, 49.0})
  {
    FinestLevel l = Y();
    BuildModel(l);
    std::list<Vector<double>> points;
    plain::CoutCapture quiet;
    EXPECT_EQ(l.list->DetectCellbody(&points, percent), 0);
    std::set<Compartment*> flagged;
    for (Compartment* c : l.list->compartments)
      if (c->flags & CELLBODYCOMP)
        flagged.insert(c);
    std::set<Compartment*> expected{At(*l.list, 1, 4, 0), At(*l.list, 2, 4, 0),
                                    At(*l.list, 3, 4, 0)};
    if (percent < 50.0)
    {
      // Every later shell of two pieces passes too; each time the piece
      // met first in its shell joins.
      for (int s = 4; s <= 6; ++s)
        expected.insert(l.list->shellLists[s].front());
    }
    EXPECT_EQ(flagged, expected) << percent;
    EXPECT_EQ(points.size(), expected.size()) << percent;
  }
}

// Body (0,0,0), stem (1,1,1) in shell 1, and two compartments of shell 2
// that touch each other only along an edge or only at a corner. They form
// one connected piece of their shell, so they share one label: the piece
// number 2 on the stem's label (1, 0).
TEST(ShellModel, ShellPieceJoinedOnlyAtAnEdgeOrACornerIsOnePiece)
{
  struct Case
  {
    const char* joint;
    std::tuple<int, int, int> a, b;
  };
  const Case cases[] = {{"edge", {2, 1, 1}, {2, 2, 2}}, {"corner", {2, 1, 1}, {1, 2, 2}}};
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.joint);
    FinestLevel l = Finest(4, 4, 4, {{0, 0, 0}, {1, 1, 1}, k.a, k.b}, {0, 0, 0});
    BuildModel(l);
    const auto& [ax, ay, az] = k.a;
    const auto& [bx, by, bz] = k.b;
    const Compartment* a = At(*l.list, ax, ay, az);
    const Compartment* b = At(*l.list, bx, by, bz);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(At(*l.list, 1, 1, 1)->GetShellIndex(), (Labels{1, 0}));
    EXPECT_EQ(a->shell.distance2, 2);
    EXPECT_EQ(b->shell.distance2, 2);
    EXPECT_EQ(a->GetShellIndex(), (Labels{2, 1, 0}));
    EXPECT_EQ(b->GetShellIndex(), (Labels{2, 1, 0}));
  }
}

TEST(ShellModel, ShellStepsAreTheNeighbourKindsOnly)
{
  CompartmentList list(nullptr, 1);
  for (const auto& [kind, step] :
       std::vector<std::pair<int, int>>{{8, 0}, {35, 0}, {0, 0}, {9, 1}, {34, 1}, {-1, 0}})
    EXPECT_EQ(list.shelModelDistance(kind), step) << kind;
}

// Mended: each compartment held a copy of its whole path of pieces, so a
// 50,000-voxel tube held 1.6 GB of labels. A shell's compartments share one
// label, whose tail is the label of the shell below.
TEST(ShellModelFault, LabelsShareTheirTailsOneNodePerPiece)
{
  std::vector<std::tuple<int, int, int>> tube;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z)
        tube.emplace_back(x, y, z);
  FinestLevel l = Finest(200, 3, 3, tube, {0, 1, 1});
  BuildModel(l);
  std::set<std::uint32_t> handles;
  ASSERT_EQ(l.list->shellLists.size(), 201u);  // the last one empty
  for (int s = 1; s < 200; ++s)
  {
    std::set<std::uint32_t> inShell;
    for (const Compartment* c : l.list->shellLists[s])
      inShell.insert(c->shell.LabelHandle());
    EXPECT_EQ(inShell.size(), 1u) << s;
    handles.insert(inShell.begin(), inShell.end());
  }
  EXPECT_EQ(handles.size(), 199u);
  const Compartment* far = l.list->shellLists[199].front();
  const Labels label = far->GetShellIndex();
  ASSERT_EQ(label.size(), 200u);
  EXPECT_EQ(label.front(), 199);
  EXPECT_EQ(label.back(), 0);
}

// Mended: a second labelling put its numbers in front of the first one's.
TEST(ShellModelFault, RelabellingStartsFromClearedLabels)
{
  FinestLevel l = Y();
  BuildModel(l);
  std::vector<Labels> before;
  for (const Compartment* c : l.list->compartments)
    before.push_back(c->GetShellIndex());
  ASSERT_EQ(l.list->CalcualteAndSetIndex_shellModel(), 0);
  std::vector<Labels> after;
  for (const Compartment* c : l.list->compartments)
    after.push_back(c->GetShellIndex());
  EXPECT_EQ(after, before);
  EXPECT_EQ(l.list->bodyCompartment->GetShellIndex(), (Labels{0}));
}

// Mended: without a body, shell distances or labelled shells the model
// steps ran on (or wrote a list of 2^31 shells); they now return 1 and
// change nothing.
TEST(ShellModelFault, MissingBodyDistancesOrModelGive1AndChangeNothing)
{
  {
    FinestLevel l = Chain();
    l.list->bodyCompartment = nullptr;
    EXPECT_EQ(l.list->CalcualteAndSetDistancesFromBodyCompartment_shellModel(), 1);
    EXPECT_EQ(l.multi->CalcualteAndSetDistancesFromBodyCompartment_ShellModel(), 1);
    EXPECT_EQ(l.list->CalcualteAndSetIndex_shellModel(), 1);
    for (const Compartment* c : l.list->compartments)
      EXPECT_EQ(c->shell.distance2, Compartment::Unreached);
  }
  {
    FinestLevel l = Chain();
    At(*l.list, 3, 1, 1)->SetShellIndex({7, 7});
    EXPECT_EQ(l.list->CalcualteAndSetIndex_shellModel(), 1);  // no shell distances
    EXPECT_TRUE(l.list->shellLists.empty());
    EXPECT_EQ(At(*l.list, 3, 1, 1)->GetShellIndex(), (Labels{7, 7}));

    std::list<Vector<double>> points;
    plain::CoutCapture out;
    EXPECT_EQ(l.multi->DetectCellbody(&points, 50.0), 1);  // no model
    ASSERT_EQ(l.list->CalcualteAndSetDistancesFromBodyCompartment_shellModel(), 0);
    l.list->arrangeList();
    EXPECT_EQ(l.multi->DetectCellbody(&points, 50.0), 1);  // shells without labels
    ASSERT_EQ(l.list->CalcualteAndSetIndex_shellModel(), 0);
    EXPECT_EQ(l.multi->DetectCellbody(nullptr, 50.0), 1);  // nowhere to put points
    EXPECT_EQ(out.Text(), "");
    EXPECT_TRUE(points.empty());
    for (const Compartment* c : l.list->compartments)
      EXPECT_FALSE(c->flags & CELLBODYCOMP);
  }
}

// Mended: a shell count raised after the lists were made led the detection
// past the last list.
TEST(ShellModelFault, DetectionVisitsOnlyTheShellListsThatExist)
{
  FinestLevel l = Chain();
  BuildModel(l);
  l.list->nrOfShells = 40;
  std::list<Vector<double>> points;
  plain::CoutCapture out;
  EXPECT_EQ(l.list->DetectCellbody(&points, 50.0), 0);
  EXPECT_EQ(points.size(), 4u);
  EXPECT_EQ(out.Text().find("Distanz:   6"), std::string::npos);
}

// Mended: removed compartments stayed in their shell lists.
TEST(ShellModelFault, RemovingACompartmentTakesItOutOfItsShellList)
{
  FinestLevel l = Y();
  BuildModel(l);
  Compartment* tip = At(*l.list, 6, 1, 0);
  ASSERT_EQ(tip->shell.distance2, 6);
  const std::size_t before = l.list->shellLists[6].size();
  for (auto p = l.list->compartments.begin(); p != l.list->compartments.end(); ++p)
    if (*p == tip)
    {
      l.list->deleteElement(p);
      break;
    }
  EXPECT_EQ(l.list->shellLists[6].size(), before - 1);

  // The thinning of a block removes its inner voxels from the shells too.
  std::vector<std::tuple<int, int, int>> block;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z)
        block.emplace_back(x, y, z);
  FinestLevel b = Finest(5, 3, 3, block, {0, 1, 1});
  BuildModel(b);
  {
    plain::CoutCapture quiet;
    b.list->MarkBoundaryCompartments();
    b.list->extractSkeleton2();
  }
  ASSERT_LT(b.list->nrOfCompartments, 45);
  std::size_t inShells = 0;
  for (const auto& shell : b.list->shellLists)
    for (const Compartment* c : shell)
    {
      ++inShells;
      EXPECT_NE(std::find(b.list->compartments.begin(), b.list->compartments.end(), c),
                b.list->compartments.end());
    }
  EXPECT_EQ(inShells, static_cast<std::size_t>(b.list->nrOfCompartments));
}

std::vector<int> progress;
int Record(int percent)
{
  progress.push_back(percent);
  return 0;
}

TEST(ShellModelTerminations, TipsOfTheShellsAreTheTerminationsWithProgressPerCompartment)
{
  FinestLevel l = Y();
  BuildModel(l);
  // An unreached compartment is marked without a message.
  Compartment* lost = At(*l.list, 5, 6, 0);
  lost->distance = Compartment::Unreached;
  l.list->callback = Record;
  progress.clear();
  const std::string out = Quietly(l, &CompartmentList::SearchLokalMaximaAndCreateButtonCompList_ShellModel);
  EXPECT_EQ(out, "Start detection of dendrite terminations with the shell model\n"
                 "Detected 2 LokalMaxima.\n");
  std::set<Compartment*> tips(l.list->ButtonCompList.begin(), l.list->ButtonCompList.end());
  EXPECT_EQ(tips, (std::set<Compartment*>{At(*l.list, 6, 1, 0), At(*l.list, 6, 7, 0)}));
  EXPECT_TRUE(lost->flags & NOTCONNECTED);
  EXPECT_FALSE(lost->flags & ENDPOINT);
  ASSERT_EQ(progress.size(), 10u);
  for (std::size_t i = 0; i < progress.size(); ++i)
    EXPECT_EQ(progress[i], static_cast<int>((i + 1) * 100 / 10));
}

TEST(ShellModelTerminations, GroupsByShellAndPieceArePrintedNewestFirstAndEmptyTheList)
{
  FinestLevel l = Y();
  BuildModel(l);
  {
    plain::CoutCapture out;
    EXPECT_EQ(l.multi->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(1, 2),
              0);
    EXPECT_EQ(out.Text(), "\n\nAusgabe:\n");
  }
  Compartment* a = l.list->shellLists[5].front();
  Compartment* b = l.list->shellLists[5].back();
  Compartment* a6 = At(*l.list, 6, a->start[2] < 4 ? 1 : 7, 0);
  Compartment* stem = At(*l.list, 2, 4, 0);
  Compartment* outside = At(*l.list, 3, 4, 0);
  Compartment* outside2 = At(*l.list, 1, 4, 0);
  // Terminations outside every shell carry no label: they group together.
  for (Compartment* c : {outside, outside2})
  {
    c->shell.ClearLabel();
    c->shell.distance2 = Compartment::Unreached;
  }
  for (Compartment* c : {a, stem, b, a6, outside, stem, outside2})
    c->flags |= ENDPOINT;
  l.list->ButtonCompList = {a, stem, b, a6, outside, stem, outside2};
  plain::CoutCapture out;
  EXPECT_EQ(l.list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(1, 2), 0);
  auto id = [](const Compartment* c) { return std::to_string(c->id) + "\n"; };
  EXPECT_EQ(out.Text(), "\n\nAusgabe:\n" + id(outside2) + id(outside) + "\n\n" + id(a6) +
                            "\n\n" + id(b) + "\n\n" + id(stem) + id(stem) + "\n\n" + id(a) +
                            "\n\n");
  EXPECT_TRUE(l.list->ButtonCompList.empty());
  EXPECT_TRUE(a->flags & ENDPOINT);
}
} // namespace
