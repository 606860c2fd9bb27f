/*
 * Checks Mark and a level's termination list. Marks take ids from Mark::idCounter and have labels
 * that are cut to a fixed length and gain a leading blank on every copy or set. AddMark,
 * createMarkList and DeleteMark turn marks into ENDPOINT compartments in ButtonCompList and back.
 * Line builds a fresh five-voxel level for each case, so no test sees another test's terminations.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "reconstructionlib/skeleton/Mark.h"
#include "tests/reconstructionlib/LevelFixtures.h"

namespace
{
using levels::At;
using levels::Finest;
using levels::FinestLevel;
using fixtures::Ints;

// Gives the label as a std::string so it can be compared with expected text.
std::string Label(const Mark& m)
{
  return m.label;
}

// A line of five voxels from the body at x = 0; x = 4 is the end of the line.
FinestLevel Line()
{
  // The level is 8 by 3 by 3 with the line at y = 1, z = 1, so x = 6 falls in no compartment.
  return Finest(8, 3, 3, {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}}, {0, 1, 1});
}

TEST(Mark, ConsecutiveMarksTakeConsecutiveIdsAndLabelThemselvesWithIt)
{
  // idCounter is shared by every Mark, so the test reads it first instead of assuming a value.
  const int next = Mark::idCounter;
  Mark a;
  Mark b;
  EXPECT_EQ(a.id, next);
  EXPECT_EQ(b.id, next + 1);
  EXPECT_EQ(Label(a), "label id:" + std::to_string(next));
  EXPECT_EQ(a.flag, 1);
  EXPECT_EQ(a.state, Mark::DEFAULT);
  EXPECT_EQ(a.compartmentId, -1);
  ASSERT_EQ(a.position.length, 3);
  EXPECT_EQ(a.position[1], 0);
  EXPECT_EQ(a.position[2], 0);
  EXPECT_EQ(a.position[3], 0);
}

TEST(Mark, ConstructionFromAPositionCopiesItWhateverItsLength)
{
  Vector<int> where(4);
  for (int i = 1; i <= 4; ++i)
    where[i] = 10 * i;
  Mark m(where, Mark::FROMTERMINATIONLIST, 7);
  where[1] = -1;
  ASSERT_EQ(m.position.length, 4);
  EXPECT_EQ(m.position[1], 10);
  EXPECT_EQ(m.position[4], 40);
  EXPECT_EQ(m.state, Mark::FROMTERMINATIONLIST);
  EXPECT_EQ(m.compartmentId, 7);
  EXPECT_EQ(Label(m), "label id:" + std::to_string(m.id));
}

TEST(Mark, AssignmentCopiesTheIdAndEveryCopyAddsOneLeadingBlank)
{
  std::vector<std::unique_ptr<Mark>> chain;
  for (int i = 0; i <= 10; ++i)
    chain.push_back(std::make_unique<Mark>());
  chain[0]->compartmentId = 12;
  chain[0]->state = Mark::FROMTERMINATIONLIST;
  const std::string original = Label(*chain[0]);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(*chain[i] = *chain[i - 1], 0);
  EXPECT_EQ(chain[10]->id, chain[0]->id);
  EXPECT_EQ(chain[10]->compartmentId, 12);
  EXPECT_EQ(chain[10]->state, Mark::FROMTERMINATIONLIST);
  EXPECT_EQ(Label(*chain[10]), std::string(10, ' ') + original);

  // Thirty more copies fill the label: it stays at 42 characters.
  for (int i = 0; i < 30; ++i)
    *chain[10] = *chain[10];
  // With 40 blanks in all, the label keeps its first 42 characters: the blanks and the first two
  // of the original.
  EXPECT_EQ(Label(*chain[10]), (std::string(40, ' ') + original).substr(0, 42));
}

// Mended: assigning a mark to itself read its own label while writing it.
TEST(MarkFault, SelfAssignmentPrependsOneBlankToTheLabelWithoutLosingIt)
{
  Mark m;
  const std::string before = Label(m);
  m = m;
  EXPECT_EQ(Label(m), " " + before);
}

TEST(Mark, LabelsAreABlankAndTheTextCutTo42Characters)
{
  Mark m;
  const std::string sixty(60, 'x');
  EXPECT_EQ(m.SetMarkLabel(sixty.c_str()), 0);
  // SetMarkLabel also puts a blank first: one blank and 41 of the 60 x's fill 42 characters.
  EXPECT_EQ(Label(m), " " + sixty.substr(0, 41));
  // GetMarkLabel writes one more blank, the 42 stored characters and a terminator, 44 bytes in
  // all; the '#' fill would show any byte left unwritten.
  char buffer[Mark::LabelLength + 2];
  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(m.GetMarkLabel(buffer), 0);
  EXPECT_EQ(std::string(buffer), "  " + sixty.substr(0, 41));
  EXPECT_EQ(buffer[sizeof(buffer) - 1], '\0');
}

// Mended: a null label text was read as a string.
TEST(MarkFault, NullLabelTextCountsAsEmpty)
{
  Mark m;
  EXPECT_EQ(m.SetMarkLabel(nullptr), 0);
  EXPECT_EQ(Label(m), " ");
}

TEST(Marks, AddingAMarkMakesItsCompartmentATerminationAndSaysSo)
{
  FinestLevel l = Line();
  Compartment* c = At(*l.list, 2, 1, 1);
  Vector<int> where = Ints(2, 1, 1);
  Mark m(where, Mark::DEFAULT, -1);
  plain::CoutCapture out;
  EXPECT_EQ(l.multi->AddMark(m), 0);
  EXPECT_EQ(out.Text(), "Try to add mark at position\n1:2\n2:1\n3:1\n\n"
                        "Added new Termination with ID:\n");
  EXPECT_EQ(m.compartmentId, c->id);
  EXPECT_TRUE(c->flags & ENDPOINT);
  ASSERT_EQ(l.list->ButtonCompList.size(), 1u);
  EXPECT_EQ(l.list->ButtonCompList.back(), c);
}

TEST(Marks, RefusedMarksLeaveTheTerminationsAndHaveNoCompartment)
{
  struct Case
  {
    const char* what;
    Vector<int> where;
    int flagsOfTarget;
    int result;
    const char* line;
  };
  // Result codes are 10002 when no compartment holds the position, 10003 when it is already
  // ENDPOINT, and 10004 when it is NOTCONNECTED.
  const std::vector<Case> cases = {
      {"outside every compartment", Ints(6, 1, 1), 0, 10002, "Could not find compartment\n"},
      {"inside a termination", Ints(3, 1, 1), ENDPOINT, 10003,
       "This compartment is already a terminarion\n"},
      {"on an unreached compartment", Ints(3, 1, 1), NOTCONNECTED, 10004,
       "This compartment is not connected\n"},
      // Mended: a position of fewer than three entries was read past its end.
      {"with a position of two entries", Ints(3, 1), 0, 10002, "Could not find compartment\n"},
  };
  for (const Case& k : cases)
  {
    FinestLevel l = Line();
    Compartment* target = At(*l.list, 3, 1, 1);
    target->flags |= k.flagsOfTarget;
    // A termination is also listed, so before holds it as a real one would be.
    if (k.flagsOfTarget & ENDPOINT)
      l.list->ButtonCompList.push_back(target);
    const std::list<Compartment*> before = l.list->ButtonCompList;
    Vector<int> where = k.where;
    // compartmentId starts at 99 to show that a refusal sets it to -1.
    Mark m(where, Mark::DEFAULT, 99);
    plain::CoutCapture out;
    EXPECT_EQ(l.list->AddMark(m), k.result) << k.what;
    EXPECT_EQ(m.compartmentId, -1) << k.what;
    EXPECT_EQ(l.list->ButtonCompList, before) << k.what;
    const std::string text = out.Text();
    // Only the last printed line, which names the reason, is compared.
    EXPECT_EQ(text.substr(text.size() - std::strlen(k.line)), k.line) << k.what;
  }
}

TEST(Marks, MarkListHasOneMarkPerTerminationInListOrder)
{
  FinestLevel l = Line();
  std::list<Mark*> marks;
  EXPECT_EQ(l.multi->createMarkList(marks), 0);
  EXPECT_TRUE(marks.empty());

  Compartment* a = At(*l.list, 4, 1, 1);
  Compartment* b = At(*l.list, 1, 1, 1);
  l.list->ButtonCompList = {a, b};
  // The mark already in the list stays first; one new mark per termination follows in list order,
  // placed at its compartment's start corner.
  Mark* existing = new Mark;
  marks.push_back(existing);
  EXPECT_EQ(l.multi->createMarkList(marks), 0);
  ASSERT_EQ(marks.size(), 3u);
  auto it = std::next(marks.begin());
  for (Compartment* t : {a, b})
  {
    Mark* m = *it++;
    EXPECT_EQ(m->compartmentId, t->id);
    EXPECT_EQ(m->state, Mark::FROMTERMINATIONLIST);
    EXPECT_EQ(m->position[1], t->start[1]);
    EXPECT_EQ(m->position[2], t->start[2]);
    EXPECT_EQ(m->position[3], t->start[3]);
  }
  // The test deletes every mark, including those createMarkList made.
  for (Mark* m : marks)
    delete m;
}

TEST(Marks, DeletingAMarkRemovesTheFirstTerminationWithThatIdOnly)
{
  FinestLevel l = Line();
  Compartment* t = At(*l.list, 4, 1, 1);
  Compartment* other = At(*l.list, 2, 1, 1);
  t->flags |= ENDPOINT;
  other->flags |= ENDPOINT;
  // t is listed twice to show that only its first entry is removed.
  l.list->ButtonCompList = {other, t, t};
  EXPECT_EQ(l.multi->DeleteMark(t->id), 0);
  EXPECT_EQ(l.list->ButtonCompList, (std::list<Compartment*>{other, t}));
  EXPECT_FALSE(t->flags & ENDPOINT);
  // The compartment itself stays: there are still five, and t is still found at x = 4.
  EXPECT_EQ(l.list->nrOfCompartments, 5);
  EXPECT_EQ(At(*l.list, 4, 1, 1), t);

  // An id with no termination gives 10002 and changes nothing.
  EXPECT_EQ(l.multi->DeleteMark(-3), 10002);
  EXPECT_EQ(l.list->ButtonCompList.size(), 2u);
  std::list<Mark*> none;
  EXPECT_EQ(l.list->updateButtonCompListWithMarkList(none), 0);
  EXPECT_EQ(l.list->ButtonCompList.size(), 2u);
}
} // namespace
