/*
 * Checks Link's id counter, which runs apart from Structure's, its default name and empty
 * neighbours, SetName's cut to 39 characters, and that AddDistalStructure appends in order and
 * keeps duplicates.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

TEST(LinkTest, LinksCountSeparatelyFromStructures)
{
  Link first;
  // The counter is raised before its value is taken, so a new link's id equals the counter
  // afterwards.
  EXPECT_EQ(first.id, Link::IDCounter);
  int structures = Structure::IDCounter;
  Link second;
  EXPECT_EQ(second.id, first.id + 1);
  EXPECT_EQ(Structure::IDCounter, structures);

  // Constructing a Dendrite moves only the structure counter; the next link id still follows on by
  // one.
  Dendrite d;
  Link third;
  EXPECT_EQ(third.id, second.id + 1);
  EXPECT_EQ(d.id, structures + 1);
}

TEST(LinkTest, FreshLinkIsNamedNoNameAndJoinsNothing)
{
  Link l;
  EXPECT_STREQ(l.name, "noName");
  EXPECT_EQ(l.IsThisMyName("noName"), 1);
  EXPECT_EQ(l.IsThisMyName("NoName"), 0);
  EXPECT_EQ(l.compartment, nullptr);
  EXPECT_EQ(l.proximalStructure, nullptr);
  EXPECT_TRUE(l.distalStructures.empty());
}

TEST(LinkTest, SetNameOverrunFaultMendedLongNameIsCutAt39Characters)
{
  Link l;
  int id = l.id;
  std::string longName(64, 'L');
  l.SetName(longName.c_str());
  EXPECT_EQ(std::string(l.name), std::string(39, 'L'));
  // The long name leaves the id as it was.
  EXPECT_EQ(l.id, id);
  l.SetName("Dendrite4");
  EXPECT_EQ(l.IsThisMyName("Dendrite4"), 1);
}

TEST(LinkTest, DistalStructuresKeepTheirOrderAndDuplicates)
{
  Link l;
  Cellbody body;
  Dendrite a, b;
  l.SetProximalStructure(&body);
  l.AddDistalStructure(&a);
  l.AddDistalStructure(&b);
  l.AddDistalStructure(&a);
  EXPECT_EQ(l.proximalStructure, &body);
  // Adding a twice leaves two entries for it, in insertion order.
  EXPECT_EQ(l.distalStructures, (std::list<Structure*>{&a, &b, &a}));
}
