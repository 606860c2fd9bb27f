/*
 * Checks the HOC text that WriteNeuronGraph and the stream operator write for small graphs: a cell
 * body section, then one section per dendrite or button, each created, connected to its proximal
 * section and given pt3dadd points with the diameter twice the radius. Each test hangs links and
 * structures off a cell body on voxel (10, 20, 3) and compares the whole text or searches it for
 * point lines. The return value counts structures that could not be written; each is reported on
 * stderr with one fixed line and left out, and the orphan test shows that nothing beyond it is
 * visited. Expected coordinates fit (voxel index + 0.5) × 0.36, except the body's first point at z
 * = 3 × 0.36.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/graph/HocWriter.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"
#include "tests/reconstructionlib/GraphFixtures.h"

namespace {

using graphfixtures::BodyAt10_20_3;
using graphfixtures::Graph;

// Writes into a string stream and returns the text; when skipped is given, it receives the
// writer's return value, the number of structures left out.
std::string Written(const Structure& s, int* skipped = nullptr)
{
  std::ostringstream os;
  const int n = WriteNeuronGraph(os, s);
  if (skipped != nullptr)
    *skipped = n;
  return os.str();
}

// The cell body on the single foreground voxel (10, 20, 3): radius 0.18,
// written as the diameter 0.36.
const char* const kCellbodyText =
    "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n"
    "{pt3dadd(3.78, 7.38, 1.08, 0.36)}\n"
    "{pt3dadd(3.78, 7.38, 1.26, 0.36)}\n";

// Section name the writer gives a dendrite or button. Ids come from a process-wide counter, so
// expected text is built from the ids at run time.
std::string D(int id) { return "Dendrite" + std::to_string(id); }

TEST(HocWriter, CellBodyAloneIsSixLinesWithDiameters)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  int skipped = -1;
  EXPECT_EQ(Written(*body, &skipped), kCellbodyText);
  EXPECT_EQ(skipped, 0);

  std::ostringstream os;
  // operator<< returns the stream it was given and writes exactly what WriteNeuronGraph writes.
  EXPECT_EQ(&(os << *body), &os);
  EXPECT_EQ(os.str(), kCellbodyText);
}

TEST(HocWriter, CellBodyRadiusUsesThresholdPointZeroFive)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  // A value above 0.05 at the body voxel still gives radius 0.18 (diameter 0.36); 0.04, below it,
  // gives radius 0 to both body points.
  g.cube.SetData(10, 20, 3, 0.06f);
  EXPECT_EQ(Written(*body), kCellbodyText);
  g.cube.SetData(10, 20, 3, 0.04f);
  EXPECT_EQ(Written(*body), "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n"
                            "{pt3dadd(3.78, 7.38, 1.08, 0)}\n"
                            "{pt3dadd(3.78, 7.38, 1.26, 0)}\n");
}

TEST(HocWriter, ButtonOnTheBodyHasTwoBlanksAndAnEmptyLinePointsProximalFirst)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  Button* button = g.Add<Button>(root);
  // Path in march order: far end first.
  button->geometricComps = {g.Voxel(13, 20, 3), g.Voxel(12, 20, 3)};
  button->compartment = g.Voxel(14, 20, 3);
  // Radii pair with the path in list order, end compartment last: voxel 13 takes 0.5 and voxel 12
  // takes 0.25. The text lists voxel 12 (x 4.5) first with diameter 0.5, then 13 (x 4.86) with 1,
  // then the end voxel 14 (x 5.22) with 2.
  button->radii = {0.5, 0.25, 1.0};

  const std::string i = std::to_string(button->id);
  // A button joined straight to the cell body gets a connect line with two spaces and an empty
  // line before its access line; nseg equals the number of points, here three.
  EXPECT_EQ(Written(*body), std::string(kCellbodyText) +
                                "{create Dendrite" + i + "}\n"
                                "{connect  Dendrite" + i + "(0), Cellbody(1)}\n"
                                "\n"
                                "{access Dendrite" + i + "}\n"
                                "{nseg=3}\n"
                                "{pt3dclear()}\n"
                                "{pt3dadd(4.5, 7.38, 1.26, 0.5)}\n"
                                "{pt3dadd(4.86, 7.38, 1.26, 1)}\n"
                                "{pt3dadd(5.22, 7.38, 1.26, 2)}\n"
                                "\n");
}

TEST(HocWriter, DendriteTreeIsWrittenDepthFirstWithDendriteConnects)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  Dendrite* trunk = g.Add<Dendrite>(root);
  Link* fork = g.LinkAfter(trunk, g.Voxel(10, 25, 3));  // no geometric comps
  // With no path the trunk is a single point at its distal link's voxel (10, 25, 3): y = 25.5 ×
  // 0.36 = 9.18, diameter 2 × 0.75 = 1.5.
  trunk->radii = {0.75};
  Dendrite* first = g.Add<Dendrite>(fork);
  first->geometricComps = {g.Voxel(10, 27, 3)};
  Link* tip = g.LinkAfter(first, g.Voxel(10, 28, 3));
  first->radii = {0.1, 0.2};
  Button* firstEnd = g.Add<Button>(tip);
  firstEnd->compartment = g.Voxel(10, 29, 3);
  firstEnd->radii = {0.3};
  Button* second = g.Add<Button>(fork);
  second->compartment = g.Voxel(11, 26, 3);
  second->radii = {0.4};

  // Depth first: the trunk, then the first branch, then its end button on the tip link, and only
  // then the second button on the fork. Each child connects its 0 end to its parent's 1 end, and a
  // dendrite on the body gets one space and no empty line.
  const std::string expected =
      std::string(kCellbodyText) +
      "{create " + D(trunk->id) + "}\n{connect " + D(trunk->id) + "(0), Cellbody(1)}\n"
      "{access " + D(trunk->id) + "}\n{nseg=1}\n{pt3dclear()}\n"
      "{pt3dadd(3.78, 9.18, 1.26, 1.5)}\n\n"
      "{create " + D(first->id) + "}\n{connect " + D(first->id) + "(0), " + D(trunk->id) +
      "(1)}\n{access " + D(first->id) + "}\n{nseg=2}\n{pt3dclear()}\n"
      "{pt3dadd(3.78, 9.9, 1.26, 0.2)}\n{pt3dadd(3.78, 10.26, 1.26, 0.4)}\n\n"
      "{create " + D(firstEnd->id) + "}\n{connect " + D(firstEnd->id) + "(0), " +
      D(first->id) + "(1)}\n{access " + D(firstEnd->id) + "}\n{nseg=1}\n{pt3dclear()}\n"
      "{pt3dadd(3.78, 10.62, 1.26, 0.6)}\n\n"
      "{create " + D(second->id) + "}\n{connect " + D(second->id) + "(0), " +
      D(trunk->id) + "(1)}\n{access " + D(second->id) + "}\n{nseg=1}\n{pt3dclear()}\n"
      "{pt3dadd(4.14, 9.54, 1.26, 0.8)}\n\n";
  int skipped = -1;
  EXPECT_EQ(Written(*body, &skipped), expected);
  EXPECT_EQ(skipped, 0);
}

TEST(HocWriter, RadiiArePairedFromTheEndOfTheList)
{
  // Two measurements leave two sets; the later one is written.
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  Button* button = g.Add<Button>(root);
  button->geometricComps = {g.Voxel(12, 20, 3), g.Voxel(11, 20, 3)};
  button->compartment = g.Voxel(13, 20, 3);
  // Only the last three radii are used: voxel 12 takes 1, 11 takes 2 and the end 13 takes 3. That
  // gives diameters 4 at x 4.14, 2 at x 4.5 and 6 at x 4.86, proximal first.
  button->radii = {9, 9, 9, 1, 2, 3};
  const std::string text = Written(*body);
  EXPECT_NE(text.find("{pt3dadd(4.14, 7.38, 1.26, 4)}\n{pt3dadd(4.5, 7.38, 1.26, 2)}\n"
                      "{pt3dadd(4.86, 7.38, 1.26, 6)}\n"),
            std::string::npos)
      << text;
}

TEST(HocWriter, WrittenGraphFromMeasuredRadiiUsesTwiceTheMeasuredRadius)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  Button* button = g.Add<Button>(root);
  button->compartment = g.Voxel(20, 20, 3);
  g.cube.SetData(20, 20, 3, 255.0f);
  // With the value 255 at the button voxel, measureRadii(100.0) leaves one radius, 0.18, which is
  // written as diameter 0.36 at x = 20.5 × 0.36 = 7.38.
  ASSERT_EQ(body->measureRadii(100.0), 0);
  ASSERT_EQ(button->radii.size(), 1u);
  EXPECT_DOUBLE_EQ(button->radii.back(), 0.18);
  EXPECT_NE(Written(*body).find("{pt3dadd(7.38, 7.38, 1.26, 0.36)}\n"), std::string::npos);
}

// Mended fault: the error line used to go into the HOC text, and nobody
// learnt that the graph was written incompletely.
TEST(HocWriter, StructureWithoutProximalStructureIsReportedOnStderrAndCounted)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  Button* kept = g.Add<Button>(root);
  kept->compartment = g.Voxel(12, 20, 3);
  kept->radii = {0.5};
  Button* orphan = g.Add<Button>(root);
  orphan->compartment = g.Voxel(14, 20, 3);
  orphan->radii = {0.5};
  // Without a proximal link the orphan cannot be written, but kept, added earlier on the same root
  // link, still is.
  orphan->proximalLink = nullptr;
  Link* lost = g.LinkAfter(orphan, g.Voxel(15, 20, 3));
  Button* beyond = g.Add<Button>(lost);  // not visited behind a skipped structure
  beyond->compartment = g.Voxel(16, 20, 3);
  beyond->radii = {0.5};

  // The error line goes to stderr only; the text must not contain it, and the count is one.
  testing::internal::CaptureStderr();
  int skipped = -1;
  const std::string text = Written(*body, &skipped);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error no CELLBODY but proximal=0\n");
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(text.find("Error"), std::string::npos);
  EXPECT_NE(text.find("{create " + D(kept->id) + "}"), std::string::npos);
  EXPECT_EQ(text.find("{create " + D(orphan->id) + "}"), std::string::npos);
  EXPECT_EQ(text.find("{create " + D(beyond->id) + "}"), std::string::npos);

  // The stream operator writes the same text and reports the same way.
  testing::internal::CaptureStderr();
  std::ostringstream os;
  os << *body;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error no CELLBODY but proximal=0\n");
  EXPECT_EQ(os.str(), text);
}

// Mended fault: a structure whose statements lack compartments or radii was
// written from invalid memory; it is now reported and skipped like above.
TEST(HocWriter, StructureMissingCompartmentsOrRadiiIsSkippedNotWritten)
{
  struct Case
  {
    const char* name;
    void (*spoil)(Graph&, Dendrite*, Button*);
  };
  // The last case adds one radius along with the null compartment, so the counts still match and
  // only the null pointer makes the structure unwritable.
  const Case cases[] = {
    {"dendrite without distal link", [](Graph&, Dendrite* d, Button*) { d->distalLink = nullptr; }},
    {"distal link without compartment",
     [](Graph&, Dendrite* d, Button*) { d->distalLink->compartment = nullptr; }},
    {"button without compartment", [](Graph&, Dendrite*, Button* b) { b->compartment = nullptr; }},
    {"radii short", [](Graph&, Dendrite*, Button* b) { b->radii.pop_back(); }},
    {"no radii", [](Graph&, Dendrite*, Button* b) { b->radii.clear(); }},
    {"null geometric compartment",
     [](Graph&, Dendrite*, Button* b) { b->geometricComps.push_back(nullptr); b->radii.push_back(1); }},
  };
  for (const Case& c : cases) {
    Graph g;
    Cellbody* body = BodyAt10_20_3(g);
    Link* root = g.LinkAfter(body, body->compartment);
    Dendrite* d = g.Add<Dendrite>(root);
    Link* fork = g.LinkAfter(d, g.Voxel(10, 22, 3));
    d->radii = {0.5};
    Button* b = g.Add<Button>(fork);
    b->geometricComps = {g.Voxel(10, 24, 3)};
    b->compartment = g.Voxel(10, 25, 3);
    b->radii = {0.5, 0.5};
    c.spoil(g, d, b);

    testing::internal::CaptureStderr();
    int skipped = -1;
    const std::string text = Written(*body, &skipped);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error no CELLBODY but proximal=0\n")
        << c.name;
    EXPECT_EQ(skipped, 1) << c.name;
    EXPECT_EQ(text.find("{create " + D(b->id) + "}"), std::string::npos) << c.name;
    // rfind from position 0 checks that the text starts with the full cell body text, so the body
    // is written before the bad structure is met.
    EXPECT_EQ(text.rfind(kCellbodyText, 0), 0u) << c.name;
  }
}

TEST(HocWriter, CellBodyWithoutCompartmentWritesNothing)
{
  Graph g;
  // A cell body with no link and no compartment cannot be written: the text is empty, the same
  // line goes to stderr and the count is one.
  Cellbody* body = g.Add<Cellbody>(nullptr);
  testing::internal::CaptureStderr();
  int skipped = -1;
  EXPECT_EQ(Written(*body, &skipped), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error no CELLBODY but proximal=0\n");
  EXPECT_EQ(skipped, 1);
}

TEST(HocWriter, PlainStructureWritesNothingButItsDistalSide)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  // A base-kind structure writes no section, but the walk goes on through its distal link, and the
  // button there connects to "Dendrite" followed by the plain structure's id.
  Structure* plain = g.Add<Structure>(root);
  // This link has no compartment; the button's only point comes from its own compartment (12, 20,
  // 3), at x 4.5 with diameter 1.
  Link* next = g.LinkAfter(plain, nullptr);
  Button* b = g.Add<Button>(next);
  b->compartment = g.Voxel(12, 20, 3);
  b->radii = {0.5};
  const std::string text = Written(*body);
  EXPECT_EQ(text.substr(std::string(kCellbodyText).size()),
            "{create " + D(b->id) + "}\n{connect " + D(b->id) + "(0), " + D(plain->id) +
                "(1)}\n{access " + D(b->id) + "}\n{nseg=1}\n{pt3dclear()}\n"
                "{pt3dadd(4.5, 7.38, 1.26, 1)}\n\n");
}

}  // namespace
