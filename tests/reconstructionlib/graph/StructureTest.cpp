/*
 * Checks the Structure kinds: one id counter shared by Cellbody, Dendrite, Button and the plain
 * base, the type each constructor sets, the empty defaults, exact name matching, and SetName's cut
 * to 39 characters. It also checks that the list and point setters copy their input while the
 * pointer setters store whatever they get.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "foundation/containers/SystemVector.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

namespace {

// Distinct compartment pointers for list tests; never dereferenced.
Compartment* FakeCompartment(int i)
{
  // The static array gives up to 16 distinct addresses that stay valid for the process; i must
  // stay below 16, and these tests use up to 10.
  static char slots[16];
  return reinterpret_cast<Compartment*>(&slots[i]);
}

}  // namespace

// Counters are process-wide, so only ids relative to one another are tested.
TEST(StructureTest, KindsDrawConsecutiveIdsFromOneCounterRaisedBeforeUse)
{
  Cellbody body;
  EXPECT_EQ(body.id, Structure::IDCounter);
  Dendrite dendrite;
  Button button;
  Structure plain;
  EXPECT_EQ(dendrite.id, body.id + 1);
  EXPECT_EQ(button.id, body.id + 2);
  EXPECT_EQ(plain.id, body.id + 3);
  EXPECT_EQ(Structure::IDCounter, plain.id);
}

TEST(StructureTest, KindConstructorsSetTheirType)
{
  EXPECT_EQ(Structure().type, 0);
  EXPECT_EQ(Cellbody().type, 1);
  EXPECT_EQ(Dendrite().type, 2);
  EXPECT_EQ(Button().type, 3);
}

TEST(StructureTest, FreshStructureIsNamedNoNameWithZeroSegmentsAndNoNeighbours)
{
  Dendrite d;
  EXPECT_STREQ(d.name, "noName");
  EXPECT_EQ(d.nseg, 0);  // defined for a host that reads it before any load
  EXPECT_EQ(d.proximalLink, nullptr);
  EXPECT_EQ(d.distalLink, nullptr);
  EXPECT_EQ(d.compartment, nullptr);
  EXPECT_TRUE(d.geometricComps.empty());
  EXPECT_TRUE(d.radii.empty());
  EXPECT_TRUE(d.points.empty());
}

TEST(StructureTest, IsThisMyNameComparesCaseSensitively)
{
  Structure s;
  s.SetName("Dendrite12");
  struct Case
  {
    const char* text;
    int expected;
  } cases[] = {{"Dendrite12", 1}, {"dendrite12", 0}, {"Dendrite1", 0}, {"Dendrite123", 0}, {"", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(s.IsThisMyName(c.text), c.expected) << c.text;
  EXPECT_EQ(Structure().IsThisMyName("noName"), 1);
  EXPECT_EQ(Structure().IsThisMyName("noname"), 0);
}

TEST(StructureTest, SetNameOverrunFaultMendedLongNameIsCutAt39Characters)
{
  Structure s;
  int id = s.id;
  std::string longName(100, 'x');
  s.SetName(longName.c_str());
  EXPECT_EQ(std::string(s.name), std::string(39, 'x'));
  EXPECT_EQ(s.id, id);  // the field after the name is untouched

  // A name of exactly 39 characters is kept whole and still matches.
  std::string exact(39, 'y');
  s.SetName(exact.c_str());
  EXPECT_EQ(std::string(s.name), exact);
  EXPECT_EQ(s.IsThisMyName(exact.c_str()), 1);
}

TEST(StructureTest, SetNameFromItsOwnNameKeepsIt)
{
  Structure s;
  s.SetName("Cellbody");
  // The source is the structure's own name buffer, so source and target are the same memory; the
  // name must come out unchanged.
  s.SetName(s.name);
  EXPECT_STREQ(s.name, "Cellbody");
}

TEST(StructureTest, SetGeometricCompsMakesAnIndependentCopyOfExactlyTheGivenList)
{
  Structure s;
  std::list<Compartment*> five;
  for (int i = 0; i < 5; ++i)
    five.push_back(FakeCompartment(i));
  s.SetGeometricComps(five);
  EXPECT_EQ(s.geometricComps, five);

  std::list<Compartment*> three = {FakeCompartment(7), FakeCompartment(8), FakeCompartment(9)};
  s.SetGeometricComps(three);
  EXPECT_EQ(s.geometricComps, three);

  three.push_back(FakeCompartment(10));  // the caller's list stays its own
  EXPECT_EQ(s.geometricComps.size(), 3u);

  // An empty list empties the stored one rather than keeping the old entries.
  s.SetGeometricComps(std::list<Compartment*>());
  EXPECT_TRUE(s.geometricComps.empty());
}

TEST(StructureTest, AddPoint3DStoresIndependentCopiesInOrder)
{
  Structure s;
  // Vector<double> is indexed from 1 to its length here, so p(4) holds p[1] to p[4].
  Vector<double> p(4);
  for (int i = 1; i <= 4; ++i)
    p[i] = 10.0 * i;
  s.addPoint3D(p);
  p[1] = -1.0;
  s.addPoint3D(p);
  // Changing p after the second add shows that point is a copy too; first.data differing from
  // p.data shows the first point does not share p's storage.
  p[2] = -2.0;

  ASSERT_EQ(s.points.size(), 2u);
  const Vector<double>& first = s.points.front();
  const Vector<double>& second = s.points.back();
  ASSERT_EQ(first.length, 4);
  EXPECT_EQ(first[1], 10.0);
  EXPECT_EQ(first[2], 20.0);
  EXPECT_EQ(first[3], 30.0);
  EXPECT_EQ(first[4], 40.0);
  ASSERT_EQ(second.length, 4);
  EXPECT_EQ(second[1], -1.0);
  EXPECT_EQ(second[2], 20.0);
  EXPECT_NE(first.data, p.data);
}

TEST(StructureTest, SettersStorePointersUnchecked)
{
  Structure s;
  Link l;
  s.SetProximalLink(&l);
  s.SetDistalLink(&l);
  // Nothing is checked: one link can be both proximal and distal, and nullptr clears a link.
  s.SetCompartment(FakeCompartment(3));
  EXPECT_EQ(s.proximalLink, &l);
  EXPECT_EQ(s.distalLink, &l);
  EXPECT_EQ(s.compartment, FakeCompartment(3));
  s.SetProximalLink(nullptr);
  EXPECT_EQ(s.proximalLink, nullptr);
}
