#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reconstructionlib/graph/GraphExport.h"
#include "reconstructionlib/graph/HocWriter.h"
#include "tests/foundation/SideFormatTools.h"
#include "tests/reconstructionlib/GraphFixtures.h"
#include "tests/reconstructionlib/ListFixtures.h"

namespace
{
using graphfixtures::BodyAt10_20_3;
using graphfixtures::Graph;
using listfixtures::Lines;

// The three streams of one export, started with the counter at `start`.
struct LineModel
{
  std::string radii, positions, edges;
  int counter = 0;
  int result = -1;
  std::string out; // standard output during the export
};

LineModel Export(const Structure& s, int start = 0)
{
  std::ostringstream radii, positions, edges;
  LineModel m;
  m.counter = start;
  int joining = start;
  testing::internal::CaptureStdout();
  m.result = createDataForDX(radii, positions, edges, m.counter, joining, s);
  m.out = testing::internal::GetCapturedStdout();
  m.radii = radii.str();
  m.positions = positions.str();
  m.edges = edges.str();
  return m;
}

// A cell body with a button of two path compartments on its link.
struct BodyWithButton
{
  Graph g;
  Cellbody* body;
  Link* root;
  Button* button;
  BodyWithButton()
  {
    body = BodyAt10_20_3(g);
    root = g.LinkAfter(body, body->compartment);
    button = g.Add<Button>(root);
    button->geometricComps = {g.Voxel(13, 20, 3), g.Voxel(12, 20, 3)};
    button->compartment = g.Voxel(14, 20, 3);
    button->radii = {0.5, 0.25, 1.0};
  }
};

TEST(GraphExportDX, CellBodyAloneIsTwoVerticesAndOneEdge)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  const LineModel m = Export(*body);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.radii, "0.18\n0.18\n");
  EXPECT_EQ(m.positions, "3.78 7.38 1.08\n3.78 7.38 1.26\n");
  EXPECT_EQ(m.edges, "1 2\n");
  EXPECT_EQ(m.counter, 2);
  EXPECT_EQ(m.out, "");
}

TEST(GraphExportDX, ButtonVerticesFollowTheBodyProximalFirstAndChainFromItsSecondVertex)
{
  BodyWithButton t;
  const LineModel m = Export(*t.body);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.radii, "0.18\n0.18\n0.25\n0.5\n1\n");
  EXPECT_EQ(m.positions,
            "3.78 7.38 1.08\n3.78 7.38 1.26\n4.5 7.38 1.26\n4.86 7.38 1.26\n5.22 7.38 1.26\n");
  EXPECT_EQ(m.edges, "1 2\n2 3\n3 4\n4 5\n");
  EXPECT_EQ(m.counter, 5);

  // The counter runs on from where the caller starts it.
  const LineModel later = Export(*t.body, 10);
  EXPECT_EQ(later.edges, "11 12\n12 13\n13 14\n14 15\n");
}

TEST(GraphExportDX, TwoButtonsOnTheBodyBothStartAtItsSecondVertex)
{
  BodyWithButton t;
  Button* second = t.g.Add<Button>(t.root);
  second->compartment = t.g.Voxel(10, 22, 3);
  second->radii = {0.75};
  const LineModel m = Export(*t.body);
  EXPECT_EQ(m.edges, "1 2\n2 3\n3 4\n4 5\n2 6\n");
}

// A branched tree: every vertex of the line model is a point of the HOC text
// at the same place, with the HOC diameter twice the exported radius.
TEST(GraphExportDX, PointsAreThoseOfTheHocWriter)
{
  Graph g;
  Cellbody* body = BodyAt10_20_3(g);
  Link* root = g.LinkAfter(body, body->compartment);
  Dendrite* trunk = g.Add<Dendrite>(root);
  Link* fork = g.LinkAfter(trunk, g.Voxel(10, 25, 3));
  trunk->geometricComps = {g.Voxel(10, 24, 3), g.Voxel(10, 23, 3)};
  trunk->radii = {0.3, 0.35, 0.75};
  Dendrite* first = g.Add<Dendrite>(fork);
  first->geometricComps = {g.Voxel(11, 27, 4)};
  Link* tip = g.LinkAfter(first, g.Voxel(12, 28, 5));
  first->radii = {0.1, 0.2};
  Button* firstEnd = g.Add<Button>(tip);
  firstEnd->compartment = g.Voxel(13, 29, 6);
  firstEnd->radii = {0.3};
  Button* second = g.Add<Button>(fork);
  second->geometricComps = {g.Voxel(9, 26, 2)};
  second->compartment = g.Voxel(8, 27, 1);
  second->radii = {0.123456789, 0.4};

  std::ostringstream hoc;
  ASSERT_EQ(WriteNeuronGraph(hoc, *body), 0);
  const std::regex point(R"(\{pt3dadd\((\S+), (\S+), (\S+), (\S+)\)\})");
  std::vector<std::string> hocPositions, hocDiameters;
  for (const std::string& line : Lines(hoc.str()))
  {
    std::smatch m;
    if (std::regex_match(line, m, point))
    {
      hocPositions.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
      hocDiameters.push_back(m[4].str());
    }
  }
  const LineModel m = Export(*body);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(Lines(m.positions), hocPositions);
  std::vector<std::string> diameters;
  for (const std::string& r : Lines(m.radii))
  {
    std::ostringstream d;
    d << 2.0 * std::stod(r);
    diameters.push_back(d.str());
  }
  EXPECT_EQ(diameters, hocDiameters);
  // The radii as measured, each path's points from the body outwards with
  // the radius at the same position, the end compartment's radius last.
  EXPECT_EQ(Lines(m.radii), (std::vector<std::string>{"0.18", "0.18", "0.35", "0.3", "0.75", "0.1",
                                                      "0.2", "0.3", "0.123457", "0.4"}));
  // The body's two vertices, the trunk's three, the first branch's two and
  // its button's one, then the second button's two from the fork.
  EXPECT_EQ(m.edges, "1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 8\n5 9\n9 10\n");
}

TEST(GraphExportDX, OpenDXMeasuresTheLengthOfTheLineModel)
{
  if (DxExecutable().empty())
    GTEST_SKIP() << "OpenDX's dxexec is not installed (Debian package dx)";
  BodyWithButton t;
  Button* second = t.g.Add<Button>(t.root);
  second->compartment = t.g.Voxel(10, 24, 3);
  second->radii = {0.75};
  const LineModel m = Export(*t.body);
  ASSERT_EQ(m.result, 0);

  // OpenDX numbers positions from 0, the export from the counter's start + 1.
  const std::vector<std::string> positions = Lines(m.positions);
  std::ostringstream field;
  field << "object 1 class array type float rank 1 shape 3 items " << positions.size()
        << " data follows\n"
        << m.positions << "object 2 class array type int rank 1 shape 2 items "
        << Lines(m.edges).size() << " data follows\n";
  for (const std::string& edge : Lines(m.edges))
  {
    std::istringstream ends(edge);
    int a = 0, b = 0;
    ends >> a >> b;
    field << a - 1 << " " << b - 1 << "\n";
  }
  field << "attribute \"element type\" string \"lines\"\nattribute \"ref\" string \"positions\"\n"
        << "object 3 class array type float rank 0 items " << positions.size()
        << " data follows\n"
        << m.radii << "attribute \"dep\" string \"positions\"\n"
        << "object \"neuron\" class field\ncomponent \"positions\" value 1\n"
        << "component \"connections\" value 2\ncomponent \"data\" value 3\nend\n";
  ScratchFolder folder;
  const std::string name = folder / "neuron.dx";
  std::ofstream(name) << field.str();
  const std::string output = RunDx(
      "a = Import(\"" + name + "\");\nv = Measure(a, \"length\");\nPrint(v, \"rd\");\n", folder);
  // The body 0.18 along z; from its centre each button runs 4 voxels, one
  // along x, the other along y.
  EXPECT_NEAR(DxConstant(output), 0.18 + 4 * 0.36 + 4 * 0.36, 1e-5) << output;
}

// Mended: a structure that could not be written ended the walk of its link,
// so its later siblings were lost.
TEST(GraphExportFault, UnwritableStructureIsReportedAndSkippedItsSiblingsStillWritten)
{
  struct Case
  {
    const char* name;
    void (*spoil)(Graph&, Button*);
  };
  const Case cases[] = {
      {"no proximal structure", [](Graph&, Button* b) { b->proximalLink = nullptr; }},
      {"radii short", [](Graph&, Button* b) { b->radii.pop_back(); }},
      {"no radii", [](Graph&, Button* b) { b->radii.clear(); }},
      {"no compartment", [](Graph&, Button* b) { b->compartment = nullptr; }},
  };
  for (const Case& c : cases)
  {
    BodyWithButton t;
    Link* beyond = t.g.LinkAfter(t.button, t.g.Voxel(15, 20, 3));
    Button* behind = t.g.Add<Button>(beyond);
    behind->compartment = t.g.Voxel(16, 20, 3);
    behind->radii = {0.5};
    Button* sibling = t.g.Add<Button>(t.root);
    sibling->compartment = t.g.Voxel(10, 22, 3);
    sibling->radii = {0.75};
    c.spoil(t.g, t.button);

    const LineModel m = Export(*t.body);
    EXPECT_EQ(m.result, 1) << c.name;
    EXPECT_EQ(m.out, "Error no CELLBODY but proximal=0\n") << c.name;
    EXPECT_EQ(m.radii, "0.18\n0.18\n0.75\n") << c.name;
    EXPECT_EQ(m.edges, "1 2\n2 3\n") << c.name;

    auto cube = fixtures::MakeCube(32, 32, 8, 0.36);
    testing::internal::CaptureStdout();
    EXPECT_EQ(writeToDataCube(cube.get(), *t.body), 1) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error no CELLBODY but proximal=0\n");
    EXPECT_EQ((*cube)(10, 22, 3), 1.0f) << c.name;  // the sibling
    EXPECT_EQ((*cube)(16, 20, 3), 0.0f) << c.name;  // behind the skipped one
  }
}

int SetVoxels(const DataCube& cube)
{
  int n = 0;
  for (long i = 0; i < const_cast<DataCube&>(cube).NrOfElements(); ++i)
    n += cube.data[i] == 1.0f;
  return n;
}

Vector<double> At(double x, double y, double z)
{
  return fixtures::Doubles(x, y, z);
}

// Mended: the radius in micrometres was taken as a voxel count for the
// search box, so a 1.9 um ball at 0.36 um drew only 125 of its 619 voxels.
TEST(GraphExportBall, BallOf1Point9At0Point36HasAll619Voxels)
{
  auto cube = fixtures::MakeCube(21, 21, 21, 0.36);
  EXPECT_EQ(drawBall(cube.get(), At(10.5, 10.2, 10.9), 1.9), 0);
  EXPECT_EQ(SetVoxels(*cube), 619);
  EXPECT_EQ((*cube)(10, 10, 10), 1.0f);
  EXPECT_EQ((*cube)(15, 10, 10), 1.0f);  // 1.8 um away
  EXPECT_EQ((*cube)(16, 10, 10), 0.0f);  // 2.16 um away
}

TEST(GraphExportBall, BallsAreClippedToTheCubeAndNeedAValidRadius)
{
  struct Case
  {
    const char* what;
    double x, y, z, r, spacing;
    int voxels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"a radius below one voxel sets the centre only", 4, 4, 4, 0.3, 1.0, 1},
      {"radius 1 is the centre and its six faces", 4, 4, 4, 1.0, 1.0, 7},
      {"at a corner only the octant inside is set", 0, 0, 0, 1.0, 1.0, 4},
      {"centre outside the cube, ball reaching in", -1, 4, 4, 1.0, 1.0, 1},
      {"centre far outside", -100, 4, 4, 1.0, 1.0, 0},
      {"negative radius", 4, 4, 4, -1.0, 1.0, 0},
      {"NaN radius", 4, 4, 4, nan, 1.0, 0},
      {"NaN centre", nan, 4, 4, 1.0, 1.0, 0},
      {"infinite radius fills the cube", 4, 4, 4, std::numeric_limits<double>::infinity(), 1.0,
       512},
  };
  for (const Case& c : cases)
  {
    auto cube = fixtures::MakeCube(8, 8, 8, c.spacing);
    EXPECT_EQ(drawBall(cube.get(), At(c.x, c.y, c.z), c.r), 0) << c.what;
    EXPECT_EQ(SetVoxels(*cube), c.voxels) << c.what;
  }
}

TEST(GraphExportBall, HugeRadiusVisitsOnlyTheCubeAndReturnsQuickly)
{
  auto cube = fixtures::MakeCube(40, 40, 40, 0.36);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(drawBall(cube.get(), At(20, 20, 20), 1e300), 0);
  EXPECT_EQ(drawBall(cube.get(), At(20, 20, 20), 3e9), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  EXPECT_EQ(SetVoxels(*cube), 40 * 40 * 40);
}

TEST(GraphExportCube, EveryPointIsABallOfItsRadiusAroundItsVoxel)
{
  BodyWithButton t;
  t.button->radii = {0.0, 0.0, 0.36};
  auto cube = fixtures::MakeCube(32, 32, 8, 0.36);
  EXPECT_EQ(writeToDataCube(cube.get(), *t.body), 0);
  // Body: radius 0.18 at its voxel (both points); button path (x = 13, 12):
  // radius 0, the voxel alone; its end (x = 14): the voxel and its six face
  // neighbours, one of them on the path.
  EXPECT_EQ(SetVoxels(*cube), 1 + 2 + 7 - 1);
  for (int x : {10, 12, 13, 14, 15})
    EXPECT_EQ((*cube)(x, 20, 3), 1.0f) << x;
  EXPECT_EQ((*cube)(14, 21, 3), 1.0f);
  EXPECT_EQ((*cube)(11, 20, 3), 0.0f);

  Link empty;
  EXPECT_EQ(writeToDataCube(cube.get(), empty), 0);
}
} // namespace
