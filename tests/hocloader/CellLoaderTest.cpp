/*
 * Exercises CellLoader's parsing of HOC files into structures, 3-D points and links, as well as
 * its queries and direct operations. Most tests write a fixture text to a scratch folder and load
 * it through LoadText, which captures everything the load prints so both the built graph and the
 * console report can be checked. Loads append to the same loader, and links are named after their
 * parent structure. Error cases check the returned status, the message after the start line, that
 * the file is closed, and that later statements are not read.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hocloader/CellLoader.h"
#include "tests/hocloader/HocFixtures.h"

using hocfixtures::WriteHoc;

namespace {

// Loads text with a loader and keeps what the load printed.
struct Load
{
  // Status returned by LoadHocFile.
  int result;
  // All stdout the load produced, start line included.
  std::string output;
};

Load LoadText(CellLoader& loader, ScratchFolder& dir, const std::string& text)
{
  std::string path = WriteHoc(dir, text);
  ::testing::internal::CaptureStdout();
  int result = loader.LoadHocFile(path.c_str());
  // Flushes C stdio buffers before the capture ends, so printf output from the loader lands in the
  // captured text instead of appearing after it.
  std::fflush(stdout);
  return {result, ::testing::internal::GetCapturedStdout()};
}

// Names in list order, so whole sequences can be compared at once.
std::vector<std::string> Names(const std::list<Structure*>& structures)
{
  std::vector<std::string> names;
  for (Structure* s : structures)
    names.push_back(s->name);
  return names;
}

std::vector<std::string> Names(const std::list<Link*>& links)
{
  std::vector<std::string> names;
  for (Link* l : links)
    names.push_back(l->name);
  return names;
}

using hocfixtures::OpenDescriptors;

}  // namespace

TEST(CellLoaderTest, SpindlowFileRebuildsStructuresPointsAndLinks)
{
  ScratchFolder dir;
  CellLoader loader;
  Load load = LoadText(loader, dir, hocfixtures::SpindlowCell());
  ASSERT_EQ(load.result, 0) << load.output;

  // Structures are kept in creation order, with type 1 for Cellbody and 2 for each DendriteN, as
  // the verbose report names them CELLBODY and DENDRITE; a load builds no compartments.
  EXPECT_EQ(Names(loader.structures),
            (std::vector<std::string>{"Cellbody", "Dendrite7", "Dendrite3", "Dendrite5", "Dendrite9"}));
  std::vector<int> types, nsegs;
  std::vector<size_t> pointCounts;
  for (Structure* s : loader.structures) {
    types.push_back(s->type);
    nsegs.push_back(s->nseg);
    pointCounts.push_back(s->points.size());
    EXPECT_EQ(s->compartment, nullptr);
    EXPECT_TRUE(s->geometricComps.empty());
  }
  EXPECT_EQ(types, (std::vector<int>{1, 2, 2, 2, 2}));
  EXPECT_EQ(nsegs, (std::vector<int>{2, 3, 2, 1, 2}));
  EXPECT_EQ(pointCounts, (std::vector<size_t>{2, 3, 2, 1, 2}));
  ASSERT_EQ(loader.cellbody, loader.structures.front());

  Structure* d9 = loader.SearchStructureByName("Dendrite9");
  // Points are 1-based vectors of length 4 holding the four pt3dadd arguments in order; this last
  // point checks that 1e-05 survives parsing.
  const bla::Vector<double>& last = d9->points.back();
  ASSERT_EQ(last.length, 4);
  EXPECT_DOUBLE_EQ(last[1], 1e-05);
  EXPECT_DOUBLE_EQ(last[2], 40.5);
  EXPECT_DOUBLE_EQ(last[3], 3.42);
  EXPECT_DOUBLE_EQ(last[4], 1.5);

  // One link per parent, named like it, children in connect order.
  ASSERT_EQ(Names(loader.links), (std::vector<std::string>{"Cellbody", "Dendrite7"}));
  // Dendrite9's connect line has two blanks after connect and still joins the cell body link,
  // while Dendrite3 and Dendrite5 share Dendrite7's link.
  Link* bodyLink = loader.links.front();
  Link* branchLink = loader.links.back();
  Structure* d7 = loader.SearchStructureByName("Dendrite7");
  EXPECT_EQ(bodyLink->proximalStructure, loader.cellbody);
  EXPECT_EQ(bodyLink->distalStructures, (std::list<Structure*>{d7, d9}));
  EXPECT_EQ(branchLink->proximalStructure, d7);
  EXPECT_EQ(branchLink->distalStructures,
            (std::list<Structure*>{loader.SearchStructureByName("Dendrite3"),
                                   loader.SearchStructureByName("Dendrite5")}));

  // The tree invariants of the graph.
  EXPECT_EQ(loader.cellbody->proximalLink, nullptr);
  for (Structure* s : loader.structures) {
    if (s->distalLink != nullptr) {
      EXPECT_EQ(s->distalLink->proximalStructure, s) << s->name;
    }
    if (s != loader.cellbody) {
      EXPECT_NE(s->proximalLink, nullptr) << s->name;
    }
  }
  for (Link* l : loader.links)
    for (Structure* s : l->distalStructures)
      EXPECT_EQ(s->proximalLink, l);
}

TEST(CellLoaderTest, SpindlowFilePrintsTheHeaderAssignmentsOnly)
{
  ScratchFolder dir;
  CellLoader loader;
  std::string path = WriteHoc(dir, hocfixtures::SpindlowCell(), "neuron.hoc");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loader.LoadHocFile(path.c_str()), 0);
  std::fflush(stdout);
  // Each header assignment is echoed with six decimals; the braced morphology statements print
  // nothing while verbose is off.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Hoc File Parser started read file:" + path + "\n"
            "return defention:minLengthOfDendriteInQm= 5.000000\n"
            "return defention:minDistanceFromBodyPositionInQm= 20.000000\n"
            "return defention:px= 168.000000\n"
            "return defention:py= 122.000000\n"
            "return defention:pz= 10.000000\n"
            "return defention:dx= 0.360000\n"
            "return defention:dy= 0.360000\n"
            "return defention:dz= 0.360000\n"
            "Close file\n");
}

TEST(CellLoaderTest, CellbodyPositionAndMaximumDistanceOfALoadedCell)
{
  ScratchFolder dir;
  CellLoader loader;
  ASSERT_EQ(LoadText(loader, dir, hocfixtures::SpindlowCell()).result, 0);
  // The position is the cell body's first point, (60.66, 44.1, 3.6), with its fourth value
  // dropped.
  bla::Vector<double> position = loader.GetCellbodyPosition();
  ASSERT_EQ(position.length, 3);
  EXPECT_DOUBLE_EQ(position[1], 60.66);
  EXPECT_DOUBLE_EQ(position[2], 44.1);
  EXPECT_DOUBLE_EQ(position[3], 3.6);
  double m = loader.MaximumDistanceFromCellbody();
  EXPECT_NEAR(m, hocfixtures::SpindlowCellMaximumDistance(), 1e-4);
  // Converting to float and back leaves the distance unchanged, so it is carried in single
  // precision.
  EXPECT_EQ(m, static_cast<double>(static_cast<float>(m)));  // a float value
}

TEST(CellLoaderTest, MaximumDistanceOfACellBodyAloneIsThatOfItsSecondPoint)
{
  ScratchFolder dir;
  CellLoader loader;
  ASSERT_EQ(LoadText(loader, dir, hocfixtures::BodyAlone())
              .result,
            0);
  // The points (1, 2, 3) and (4, 6, 3) lie sqrt(9 + 16) = 5 apart.
  EXPECT_FLOAT_EQ(loader.MaximumDistanceFromCellbody(), 5.0f);
}

TEST(CellLoaderTest, UndefinedStartFaultMendedCellWithoutBodyOrPointGivesZeros)
{
  ScratchFolder dir;
  CellLoader fresh;
  // A fresh loader starts with d1..d3 at zero and verbose off.
  EXPECT_EQ(fresh.d1, 0.0f);
  EXPECT_EQ(fresh.d2, 0.0f);
  EXPECT_EQ(fresh.d3, 0.0f);
  EXPECT_FALSE(fresh.verbose);

  CellLoader noBody;
  ASSERT_EQ(LoadText(noBody, dir, hocfixtures::NoBody()).result, 0);
  CellLoader bodyWithoutPoint;
  ASSERT_EQ(LoadText(bodyWithoutPoint, dir, hocfixtures::BodyWithoutPoint())
              .result,
            0);
  // Without a cell body, or with one that has no point, both the position and the maximum distance
  // fall back to zeros rather than failing.
  for (CellLoader* loader : {&fresh, &noBody, &bodyWithoutPoint}) {
    bla::Vector<double> position = loader->GetCellbodyPosition();
    ASSERT_EQ(position.length, 3);
    EXPECT_EQ(position[1], 0.0);
    EXPECT_EQ(position[2], 0.0);
    EXPECT_EQ(position[3], 0.0);
    EXPECT_EQ(loader->MaximumDistanceFromCellbody(), 0.0);
  }
}

TEST(CellLoaderTest, AssignmentsToD1D2D3AreKeptSilentlyAndOthersReported)
{
  ScratchFolder dir;
  CellLoader loader;
  Load load = LoadText(loader, dir, hocfixtures::Settings());
  ASSERT_EQ(load.result, 0);
  // d1, d2 and d3 take their assigned values, including -2 written without spaces and 1e-3. d4 is
  // echoed like a header setting, and d2 is never printed.
  EXPECT_EQ(loader.d1, -2.0f);
  EXPECT_EQ(loader.d2, 1.5f);
  EXPECT_EQ(loader.d3, 1e-3f);
  EXPECT_NE(load.output.find("return defention:d4= 7.000000\n"), std::string::npos);
  EXPECT_EQ(load.output.find("d2"), std::string::npos);
}

TEST(CellLoaderTest, NsegWithoutAnActiveSectionIsReportedAndChangesNothing)
{
  ScratchFolder dir;
  CellLoader loader;
  Load load = LoadText(loader, dir, hocfixtures::NsegBeforeAccess());
  ASSERT_EQ(load.result, 0);
  EXPECT_NE(load.output.find("return defention:nseg= 4.000000\n"), std::string::npos);
  // nseg with no accessed section is echoed as a plain assignment and leaves the cell body's nseg
  // at its initial 0.
  EXPECT_EQ(loader.cellbody->nseg, 0);
}

TEST(CellLoaderTest, NsegOutOfIntRangeFaultMendedIsAnErrorNotACast)
{
  // Values inside int range truncate toward zero, so -2147483648.5 gives INT_MIN. Anything beyond
  // the range, 1e300 included, fails the load with -1, prints the "Can not set nrofseg" message
  // and leaves nseg at 0.
  struct Case
  {
    const char* value;
    int result;
    int nseg;
  } cases[] = {
    {"2.9", 0, 2},
    {"-2.9", 0, -2},
    {"2147483647.9", 0, 2147483647},
    {"-2147483648.5", 0, -2147483647 - 1},
    {"2147483648", -1, 0},
    {"-2147483649", -1, 0},
    {"1e300", -1, 0},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CellLoader loader;
    Load load = LoadText(loader, dir, std::string("{create A}\n{access A}\n{nseg=") + c.value + "}\n");
    EXPECT_EQ(load.result, c.result);
    EXPECT_EQ(loader.structures.front()->nseg, c.nseg);
    if (c.result != 0) {
      EXPECT_NE(load.output.find("Can not set nrofseg of A to "), std::string::npos);
    }
  }
}

TEST(CellLoaderTest, TheSectionWithTheLargerNumberBecomesTheParent)
{
  // The section with the larger connection number becomes the parent, and on a tie the second
  // section named does. The link takes the parent's name and serves as the parent's distal link
  // and the child's proximal link.
  struct Case
  {
    const char* connect;
    const char* parent;
    const char* child;
  } cases[] = {
    {"{connect A(1), B(0)}", "A", "B"},
    {"{connect A(0), B(1)}", "B", "A"},
    {"{connect A(1), B(1)}", "B", "A"},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    CellLoader loader;
    ASSERT_EQ(LoadText(loader, dir, hocfixtures::Connected(c.connect)).result, 0);
    ASSERT_EQ(loader.links.size(), 1u);
    Link* link = loader.links.front();
    EXPECT_STREQ(link->name, c.parent);
    EXPECT_EQ(link->proximalStructure, loader.SearchStructureByName(c.parent));
    EXPECT_EQ(link->distalStructures, (std::list<Structure*>{loader.SearchStructureByName(c.child)}));
    EXPECT_EQ(loader.SearchStructureByName(c.parent)->distalLink, link);
    EXPECT_EQ(loader.SearchStructureByName(c.child)->proximalLink, link);
  }
}

TEST(CellLoaderTest, SecondCellbodyFaultMendedCellbodyStaysTheOneLookupsFind)
{
  ScratchFolder dir;
  CellLoader loader;
  ASSERT_EQ(LoadText(loader, dir, hocfixtures::TwoCellbodies())
              .result,
            0);
  // A second create of the same name adds another type-1 structure, but cellbody and name lookups
  // keep the first. That first structure gets the point (1, 2, 3, 4) through the access of that
  // name.
  ASSERT_EQ(loader.structures.size(), 2u);
  EXPECT_EQ(loader.structures.back()->type, 1);
  EXPECT_EQ(loader.cellbody, loader.structures.front());
  EXPECT_EQ(loader.cellbody, loader.SearchStructureByName("Cellbody"));
  EXPECT_EQ(loader.GetCellbodyPosition()[1], 1.0);

  // A cell body of a new name does become the cell body.
  loader.CreateStructure("OtherBody", 1);
  EXPECT_EQ(loader.cellbody, loader.structures.back());
}

TEST(CellLoaderTest, ErrorsStopTheLoadWithTheirMessageAndStatus)
{
  // Each case's message is what follows the start line; pt3dadd with no accessed section fails
  // with -1 but prints nothing. Structures created before the error remain, and C, which comes
  // after it, never appears.
  struct Case
  {
    const char* text;
    int result;
    const char* message;
  } cases[] = {
    {"{create A}\n{access B}\n{create C}\n", -1, "can not access(B) , ERROR\n"},
    {"{create A}\n{connect A(0), B(1)}\n", -1, "Can not access B\n"},
    {"{connect X(0), Y(1)}\n", -1, "Can not access X\n"},
    {"{create A}\n{pt3dadd(1, 2, 3, 4)}\n{create C}\n", -1, ""},
    {"{create A}\n{create B\n", -1, "ERRORREADINGFILE\n"},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CellLoader loader;
    // Comparing descriptor counts before and after shows the file is closed on error paths too.
    int before = OpenDescriptors();
    Load load = LoadText(loader, dir, c.text);
    EXPECT_EQ(load.result, c.result);
    EXPECT_EQ(OpenDescriptors(), before);  // the file is closed on every path
    // Drops the start line, which carries the scratch path.
    std::string afterStart = load.output.substr(load.output.find('\n') + 1);
    EXPECT_EQ(afterStart, c.message);
    // What was created before the error stays; nothing after it is read.
    if (!loader.structures.empty()) {
      EXPECT_STREQ(loader.structures.front()->name, "A");
    }
    EXPECT_EQ(loader.SearchStructureByName("C"), nullptr);
  }
}

TEST(CellLoaderTest, MissingFileIsReportedAndCreatesNothing)
{
  ScratchFolder dir;
  CellLoader loader;
  std::string path = dir / "missing.hoc";
  ::testing::internal::CaptureStdout();
  // A file that cannot be opened returns 1, unlike the -1 of parse errors, and leaves the loader
  // empty.
  EXPECT_EQ(loader.LoadHocFile(path.c_str()), 1);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Hoc File Parser started read file:" + path + "\nError reading file.\n");
  EXPECT_TRUE(loader.structures.empty());
  EXPECT_TRUE(loader.links.empty());
}

TEST(CellLoaderTest, VerboseLoadReportsEveryStep)
{
  ScratchFolder dir;
  CellLoader loader;
  // verbose adds a line per statement, including the note printed when a parent gets its first
  // link.
  loader.verbose = true;
  Load load = LoadText(loader, dir, hocfixtures::SmallCell());
  ASSERT_EQ(load.result, 0);
  std::string start = load.output.substr(0, load.output.find('\n') + 1);
  EXPECT_EQ(load.output.substr(start.size()),
            "create(Cellbody) as CELLBODY\n"
            "Set nrofseg of Cellbody to 2\n"
            " return pt3dclear() \n"
            "Add (1.000000,2.000000,3.000000,4.000000) to Cellbody\n"
            "create(Dendrite2) as DENDRITE\n"
            " return connect: Dendrite2(0.000000) with Cellbody(1.000000)\n"
            "There is no link for structure Cellbody will create one\n"
            "Connected proximal structure Cellbody with distal structure Dendrite2 via Link Cellbody\n"
            "Close file\n");
}

TEST(CellLoaderTest, SecondFileAppendsAndFindsNamesOfTheFirst)
{
  ScratchFolder dir;
  CellLoader loader;
  // The second load finds Cellbody and Dendrite2 from the first, adds Dendrite3 to the existing
  // Cellbody link and sets Dendrite2's nseg.
  ASSERT_EQ(LoadText(loader, dir, hocfixtures::FirstPart()).result,
            0);
  ASSERT_EQ(LoadText(loader, dir, hocfixtures::SecondPart()).result,
            0);
  EXPECT_EQ(Names(loader.structures),
            (std::vector<std::string>{"Cellbody", "Dendrite2", "Dendrite3"}));
  ASSERT_EQ(loader.links.size(), 1u);
  EXPECT_EQ(loader.links.front()->distalStructures.size(), 2u);
  EXPECT_EQ(loader.SearchStructureByName("Dendrite2")->nseg, 5);
}

TEST(CellLoaderTest, DirectOperationsFollowTheirResults)
{
  CellLoader loader;
  // No structure is active yet, so adding a point fails with 1.
  EXPECT_EQ(loader.AddPoint3D(1, 2, 3, 4), 1);
  EXPECT_EQ(loader.CreateStructure("Body", 1), 0);
  EXPECT_EQ(loader.CreateStructure("Tip", 3), 0);
  // Type 7 is refused with 1 and not added, while types 1 and 3 are accepted.
  EXPECT_EQ(loader.CreateStructure("Odd", 7), 1);
  EXPECT_EQ(loader.structures.size(), 2u);
  EXPECT_EQ(loader.structures.back()->type, 3);
  // A failed lookup clears activeStructure.
  EXPECT_EQ(loader.SetActivStructure("Nobody"), 1);
  EXPECT_EQ(loader.activeStructure, nullptr);
  EXPECT_EQ(loader.SetActivStructure("Tip"), 0);
  EXPECT_EQ(loader.AddPoint3D(1, 2, 3, 4), 0);
  EXPECT_EQ(loader.activeStructure->points.size(), 1u);
  ::testing::internal::CaptureStdout();
  // Connecting to an unknown structure returns -1 and prints the missing name.
  EXPECT_EQ(loader.ConnectStructures("Tip", 0, "Ghost", 1), -1);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can not access Ghost\n");
  EXPECT_EQ(loader.ConnectStructures("Tip", 0, "Body", 1), 0);
  // SetActiveLink looks links up by their parent's name, so "Tip", a child, finds none and clears
  // activeLink.
  EXPECT_EQ(loader.SetActiveLink("Body"), 0);
  EXPECT_EQ(loader.activeLink, loader.links.front());
  EXPECT_EQ(loader.SetActiveLink("Tip"), 1);
  EXPECT_EQ(loader.activeLink, nullptr);
  EXPECT_EQ(loader.ClearStructure("Tip"), 0);
  // WriteHocFile is called with a null path and returns 0.
  EXPECT_EQ(loader.WriteHocFile(nullptr), 0);
}
