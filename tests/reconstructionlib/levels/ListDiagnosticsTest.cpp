/*
 * Tests the diagnostic writers of a compartment list. These cover the OpenDX field (box corners,
 * faces, face colours by flag priority, stdout for a null path), the PelixA text format, numbered
 * PPM slice images, rasterization into a DataCube, and the multi-list wrappers that take a level
 * number. Compartments are placed by hand through HandLevel, written into a ScratchFolder and read
 * back with FileText. The output is compared exactly or parsed by external readers: dxexec and a
 * Python image reader. Unopenable and full files must make the writers return 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/SideFormatTools.h"
#include "tests/reconstructionlib/LevelFixtures.h"
#include "tests/reconstructionlib/ListFixtures.h"

namespace
{
using levels::HandLevel;
using listfixtures::Lines;

// Counts every match of word, overlapping ones included, since each search restarts one character
// after the last match. The count comes back as a string so it compares directly with string
// literals.
std::string Count(const std::string& text, const std::string& word)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return std::to_string(n);
}

// The whole field of one voxel box at (1, 2, 3) with spacing 0.5 and no flags.
const char* const OneBoxField =
    "object \"position list\" class array type float rank 1 shape 3 items 8 \ndata follows\n"
    "0.500000\t1.000000\t1.500000\n1.000000\t1.000000\t1.500000\n"
    "1.000000\t1.500000\t1.500000\n0.500000\t1.500000\t1.500000\n"
    "0.500000\t1.000000\t2.000000\n1.000000\t1.000000\t2.000000\n"
    "1.000000\t1.500000\t2.000000\n0.500000\t1.500000\t2.000000\n"
    "\n"
    "object \"edge list\" class array type int rank 0 items 24 data follows\n"
    "0\t1\t2\t3\n0\t4\t5\t1\n5\t6\t2\t1\n7\t6\t2\t3\n4\t5\t6\t7\n0\t4\t7\t3\n"
    "attribute \"ref\" string \"positions\" \n\n"
    "object \"loop list\" class array type int rank 0 items 6 data follows\n"
    "0 \n4 \n8 \n12 \n16 \n20 \n\n\n"
    "attribute \"ref\" string \"edges\"object \"face list\" class array type int rank 0 items 6 "
    "data follows\n"
    "0 \n1 \n2 \n3 \n4 \n5 \nattribute \"ref\" string \"loops\" \n\n"
    "object \"color list\" class array type float rank 1 shape 3 items 6 data follows\n"
    "0.6  0.3  0.6\n0.8  0.8  0.1\n0.9  0.4  0.9\n0.4  0.8  0.7\n0.8  0.8  0.8\n0.1  0.8  0.8\n"
    "attribute \"dep\" string \"faces\" \n\n"
    " object \"normal list\" class array type float rank 1 shape 3 items 6 \ndata follows\n"
    "0.0   0.0 -1.0\n0.0  -1.0  0.0\n1.0   0.0  0.0\n0.0   1.0  0.0\n0.0   0.0  1.0\n"
    "-1.0   0.0  0.0\n"
    "attribute \"dep\" string \"faces\"\n\n"
    "object \"cubus\" class field\ncomponent \"positions\"    \"position list\"\n"
    " component \"edges\"        \"edge list\"\n component \"loops\"   \"loop list\" \n"
    " component \"faces\"  \"face list\"\n component \"colors\"       \"color list\" \n"
    " component \"normals\"      \"normal list\"\nend\n";

// With spacing 0.5, the voxel (1,2,3) spans index*0.5 to (index+1)*0.5 on each axis: x 0.5..1.0, y
// 1.0..1.5, z 1.5..2.0. These are the eight corners of OneBoxField.
TEST(ListDiagnosticsDX, OneVoxelBoxGivesItsCornersCountsLoopsFacesAndField)
{
  ScratchFolder folder;
  HandLevel h(8, 0.5);
  h.Add(1, 2, 3);
  const std::string name = folder / "one.dx";
  EXPECT_EQ(h.list->writeDX(name.c_str()), 0);
  EXPECT_EQ(FileText(name), OneBoxField);
}

// Each case sets two flags on one box, and all six faces must take the listed colour. That colour
// is counted between "color list" and the next "attribute".
TEST(ListDiagnosticsDX, FacesTakeTheColourOfTheFirstFlagInPriorityOrder)
{
  struct Case
  {
    int flags;
    const char* colour;
  };
  const std::vector<Case> cases = {
      {BODY | ENDPOINT, "1.0  0.0  0.0"},     {NOTCONNECTED | BODY, "0.0  0.0  0.0"},
      {CELLBODYCOMP | BODY, "0.0  1.0  1.0"}, {BIFURCATION | ENDPOINT, "1.0  1.0  0.0"},
      {ENDPOINT | BOUNDARYCOMP, "0.0  1.0  0.0"}, {BOUNDARYCOMP | LOCKED, "0.0  0.0  1.0"}};
  ScratchFolder folder;
  for (const Case& k : cases)
  {
    HandLevel h(8);
    h.Add(0, 0, 0)->flags = k.flags;
    const std::string name = folder / "flags.dx";
    ASSERT_EQ(h.list->writeDX(name.c_str()), 0);
    const std::string text = FileText(name);
    const std::string block = text.substr(text.find("color list"));
    EXPECT_EQ(Count(block.substr(0, block.find("attribute")), std::string(k.colour) + "\n"), "6")
        << k.flags;
  }
}

// Every two of the colour flags together: the one earlier in the order
// NOTCONNECTED, CELLBODYCOMP, BODY, BIFURCATION, ENDPOINT, BOUNDARYCOMP
// gives the colour, whichever of the pair it is.
TEST(ListDiagnosticsDX, EachPairOfColourFlagsTakesTheColourOfTheEarlierOne)
{
  struct FlagColour
  {
    int flag;
    const char* colour;
  };
  const FlagColour byPriority[] = {
      {NOTCONNECTED, "0.0  0.0  0.0"}, {CELLBODYCOMP, "0.0  1.0  1.0"},
      {BODY, "1.0  0.0  0.0"},         {BIFURCATION, "1.0  1.0  0.0"},
      {ENDPOINT, "0.0  1.0  0.0"},     {BOUNDARYCOMP, "0.0  0.0  1.0"}};
  // Six flags give 15 pairs, each with the earlier flag first.
  const std::size_t n = sizeof byPriority / sizeof byPriority[0];
  ScratchFolder folder;
  const std::string name = folder / "pair.dx";
  for (std::size_t first = 0; first < n; ++first)
    for (std::size_t second = first + 1; second < n; ++second)
    {
      HandLevel h(8);
      h.Add(0, 0, 0)->flags = byPriority[first].flag | byPriority[second].flag;
      ASSERT_EQ(h.list->writeDX(name.c_str()), 0);
      const std::string text = FileText(name);
      const std::string header = "color list\" class array type float rank 1 shape 3 items 6 "
                                 "data follows\n";
      // The text between the colour header and the next "attribute" must be exactly six lines of
      // the earlier flag's colour and nothing else.
      const std::size_t begin = text.find(header);
      ASSERT_NE(begin, std::string::npos);
      const std::size_t end = text.find("attribute", begin);
      std::string sixFaces;
      for (int face = 0; face < 6; ++face)
        sixFaces += std::string(byPriority[first].colour) + "\n";
      EXPECT_EQ(text.substr(begin + header.size(), end - begin - header.size()), sixFaces)
          << "flags " << byPriority[first].flag << " and " << byPriority[second].flag;
    }
}

// OpenDX's executive reads the field and measures the surface of the boxes:
// one voxel and two voxels at spacing 0.5 have the area 1.5 + 2.5.
TEST(ListDiagnosticsDX, OpenDXImportsTheFieldAndMeasuresTheBoxSurfaces)
{
  // Skipped when dxexec is not found, since the check needs OpenDX to read the file.
  if (DxExecutable().empty())
    GTEST_SKIP() << "OpenDX's dxexec is not installed (Debian package dx)";
  ScratchFolder folder;
  HandLevel h(8, 0.5);
  h.Add(1, 2, 3);
  // A 1x1x1 box at spacing 0.5 has 6 * 0.25 = 1.5. A 2x1x1 box has four 1.0 x 0.5 sides plus two
  // 0.25 ends, 2.5. Together they give the 4.0 Measure must report.
  h.Add(4, 4, 4, 2, 1, 1)->flags = BODY;
  const std::string name = folder / "boxes.dx";
  ASSERT_EQ(h.list->writeDX(name.c_str()), 0);
  const std::string output =
      RunDx("a = Import(\"" + name + "\");\nv = Measure(a, \"area\");\nPrint(v, \"rd\");\n", folder);
  EXPECT_DOUBLE_EQ(DxConstant(output), 4.0) << output;
}

// A null path sends the field to stdout. The printf after it must still be captured, so the writer
// must not close stdout.
TEST(ListDiagnosticsDX, NullPathWritesToStandardOutputWhichStaysOpen)
{
  HandLevel h(8, 0.5);
  h.Add(1, 2, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(h.list->writeDX(nullptr), 0);
  std::printf("after\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(OneBoxField) + "after\n");
}

// Mended in passing: a failed write or close was reported as written.
TEST(ListDiagnosticsFault, UnopenableOrFullFilesGive1)
{
  // A path inside a missing folder cannot be opened and must leave no file. /dev/full opens but
  // fails on write, so a failed write must also give 1.
  ScratchFolder folder;
  HandLevel h(8);
  h.Add(0, 0, 0);
  const std::string lost = folder / "no-such-folder/list.txt";
  EXPECT_EQ(h.list->writeDX(lost.c_str()), 1);
  EXPECT_EQ(h.list->writePelixA(lost.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(lost));
  EXPECT_EQ(h.list->writeDX("/dev/full"), 1);
  EXPECT_EQ(h.list->writePelixA("/dev/full"), 1);
}

// With no compartments, SIZE is 0 0 and the DATA and ELEMENTS sections are empty. The x, y and z
// ranges come from the cube size 8.
TEST(ListDiagnosticsPelixA, EmptyListWritesHeaderWithZeroSizesAndTheCubeRange)
{
  ScratchFolder folder;
  HandLevel h(8);
  const std::string name = folder / "empty.pelixa";
  EXPECT_EQ(h.list->writePelixA(name.c_str()), 0);
  EXPECT_EQ(FileText(name),
            "PELIXADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\nSIZE 0 0\nDATANUMBER 4\n"
            "Z\nNAME location\nLABEL x\nMIN 0.0\nMAX 8.0\n"
            "Z\nNAME location\nLABEL y\nMIN 0.0\nMAX 8.0\n"
            "Z\nNAME location\nLABEL z\nMIN 0.0\nMAX 8.0\n"
            "Z\nNAME location\nLABEL c\nMIN 0.0\nMAX 4.0\n"
            "TEXT1 Compartmentlist\nTEXT2 \nDATA\nx\ty\tz\tc\nELEMENTS\nEND\n");
}

// Each box gives eight points and six faces, so two boxes give SIZE 16 12. The single voxel at
// (1,2,3) collapses to one point repeated eight times. The 2x3x1 box at (4,5,6) spans its start to
// its last voxel (5,7,6). The c column is the compartment's number from 1.
TEST(ListDiagnosticsPelixA, EveryCompartmentIsOneNumberedBoxFromStartToLastVoxel)
{
  ScratchFolder folder;
  HandLevel h(8);
  h.Add(1, 2, 3);
  h.Add(4, 5, 6, 2, 3, 1);
  const std::string name = folder / "two.pelixa";
  EXPECT_EQ(h.list->writePelixA(name.c_str()), 0);
  const std::vector<std::string> lines = Lines(FileText(name));
  const auto data = std::find(lines.begin(), lines.end(), "x\ty\tz\tc");
  ASSERT_NE(data, lines.end());
  const std::vector<std::string> points(data + 1, data + 17);
  EXPECT_EQ(std::vector<std::string>(points.begin(), points.begin() + 8),
            std::vector<std::string>(8, "1.0\t2.0\t3.0\t1.0"));
  EXPECT_EQ(std::vector<std::string>(points.begin() + 8, points.end()),
            (std::vector<std::string>{"4.0\t5.0\t6.0\t2.0", "5.0\t5.0\t6.0\t2.0",
                                      "5.0\t7.0\t6.0\t2.0", "4.0\t7.0\t6.0\t2.0",
                                      "4.0\t5.0\t6.0\t2.0", "5.0\t5.0\t6.0\t2.0",
                                      "5.0\t7.0\t6.0\t2.0", "4.0\t7.0\t6.0\t2.0"}));
  EXPECT_EQ(lines[3], "SIZE 16 12");
  EXPECT_EQ(*(data + 17), "ELEMENTS");
  // The seventh element is the first face of the second box, so it uses that box's points,
  // numbered from 8.
  EXPECT_EQ(*(data + 18 + 6), "8\t9\t10\t11");
  EXPECT_EQ(lines.back(), "END");
}

// Files are named prefix + "Level:2Element:" + the compartment's number from 1. The 4x2x3 box
// gives a 4x2 image of slice 0, where cube value 1.0 at (1,1) becomes 255 and 0.5 at (2,1) becomes
// 127 with maximum grey 1. The single voxel gives a 1x1 image.
TEST(ListDiagnosticsPPM, EveryCompartmentGetsANumberedImageOfItsSlice)
{
  ScratchFolder folder;
  HandLevel h(8);
  (*h.cube)(1, 1, 0) = 1.0f;
  (*h.cube)(2, 1, 0) = 0.5f;
  h.Add(0, 0, 0, 4, 2, 3);
  h.Add(5, 5, 5);
  EXPECT_EQ(h.list->writeSlicesPPM((folder / "p").c_str(), 0, 3), 0);
  const ReaderReport first = ReadWithPython("ppm", folder / "pLevel:2Element:1.ppm");
  EXPECT_EQ(first.Items("format"), (std::vector<std::string>{"PPM", "RGB"})) << first.output;
  EXPECT_EQ(first.Ints("size"), (std::vector<int>{4, 2}));
  EXPECT_EQ(first.Ints("grey"), std::vector<int>{1});
  EXPECT_EQ(first.Ints("values"), (std::vector<int>{0, 0, 0, 0, 0, 255, 127, 0}));
  const ReaderReport second = ReadWithPython("ppm", folder / "pLevel:2Element:2.ppm");
  EXPECT_EQ(second.Ints("size"), (std::vector<int>{1, 1}));
}

// Asking for level 2 must return 1 and write nothing. Level 1 must write only level-1 files.
TEST(ListDiagnosticsPPM, OnlyLevelOneIsWrittenThroughTheLevels)
{
  ScratchFolder folder;
  auto cube = fixtures::MakeCube(4, 4, 4);
  MultiCompartmentList m(cube.get());
  m.createNextLevelSmart();
  EXPECT_EQ(m.writeSlicesPPM(2, (folder / "q").c_str(), 0, 3), 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_EQ(m.writeSlicesPPM(1, (folder / "q").c_str(), 0, 3), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "qLevel:1Element:1.ppm"));
  EXPECT_FALSE(std::filesystem::exists(folder / "qLevel:2Element:1.ppm"));
}

// Five 200-character folders plus a 200-character name push the prefix past 1024 characters, and
// the file must still exist under its full name.
TEST(ListDiagnosticsPPM, LongPrefixesAreNotCut)
{
  ScratchFolder folder;
  HandLevel h(8);
  h.Add(0, 0, 0);
  std::string dir = folder.Path().string();
  for (char part = 'a'; part < 'f'; ++part)
    dir += "/" + std::string(200, part);
  std::filesystem::create_directories(dir);
  const std::string prefix = dir + "/" + std::string(200, 'p');
  ASSERT_GT(prefix.size(), 1024u);
  EXPECT_EQ(h.list->writeSlicesPPM(prefix.c_str(), 0, 3), 0);
  EXPECT_TRUE(std::filesystem::exists(prefix + "Level:2Element:1.ppm"));
}

// writeToDataCube writes 1.0 for body and endpoint voxels, 0.5 for a not-connected voxel, 0.9 for
// an unflagged one, and leaves gaps at 0. Only the compartments in ButtonCompList reach tips. A
// cube without values and a null cube must both return 0.
TEST(ListDiagnosticsCube, LevelAndTerminationsAreRasterizedByTheirState)
{
  HandLevel h(8);
  Compartment* body = h.Add(0, 0, 0, 2, 1, 1);
  body->flags = BODY;
  Compartment* lost = h.Add(3, 0, 0);
  lost->flags = NOTCONNECTED;
  Compartment* tip = h.Add(5, 0, 0);
  tip->flags = ENDPOINT;
  h.Add(7, 0, 0);
  h.list->ButtonCompList.push_back(tip);

  auto all = fixtures::MakeCube(8, 1, 1);
  auto tips = fixtures::MakeCube(8, 1, 1);
  EXPECT_EQ(h.list->writeToDataCube(all.get()), 0);
  EXPECT_EQ(h.list->writeButtonCompListToDataCube(tips.get()), 0);
  const std::vector<float> expectAll = {1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.9f};
  const std::vector<float> expectTips = {0, 0, 0, 0, 0, 1.0f, 0, 0};
  for (int x = 0; x < 8; ++x)
  {
    EXPECT_EQ((*all)(x, 0, 0), expectAll[x]) << x;
    EXPECT_EQ((*tips)(x, 0, 0), expectTips[x]) << x;
  }
  DataCube noValues(3);
  EXPECT_EQ(h.list->writeToDataCube(&noValues), 0);
  EXPECT_EQ(h.list->writeToDataCube(nullptr), 0);
}

// createNextLevel leaves 8 compartments here, 8 * 8 = 64 positions and 8 * 6 = 48 faces. Levels 1
// and 7 must give the same file, as must any level passed to writePelixA.
TEST(ListDiagnosticsLevels, FinestLevelIsWrittenWhateverLevelNumberIsGiven)
{
  ScratchFolder folder;
  auto cube = fixtures::MakeCube(4, 4, 4, 0.5);
  MultiCompartmentList m(cube.get());
  m.createNextLevel();
  const std::string a = folder / "a.dx", b = folder / "b.dx";
  EXPECT_EQ(m.writeDX(1, a.c_str()), 0);
  EXPECT_EQ(m.writeDX(7, b.c_str()), 0);
  EXPECT_EQ(FileText(a), FileText(b));
  EXPECT_NE(FileText(a).find("items 64 "), std::string::npos);
  const std::string p = folder / "p.pelixa";
  EXPECT_EQ(m.writePelixA(3, p.c_str()), 0);
  EXPECT_EQ(Lines(FileText(p))[3], "SIZE 64 48");
  EXPECT_EQ(m.writeDX(1, (folder / "none/x.dx").c_str()), 1);
}

// The thinning patterns of thin compartments go to tmp/ under the working
// folder, each with the compartment's dump and the deletability answer.
TEST(ListDiagnosticsTestOutput, ThinCompartmentsWriteTheirPatternAndAnswer)
{
  // The writer uses tmp/ in the working folder, so the test moves into the scratch folder. It
  // moves back before any check, so later tests run in the original folder.
  ScratchFolder folder;
  std::filesystem::create_directory(folder.Path() / "tmp");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());

  // A line of three voxels: the two ends have one neighbour each, the
  // middle two.
  auto cube = fixtures::MakeCube(5, 3, 3);
  for (int x = 1; x <= 3; ++x)
    (*cube)(x, 1, 1) = 1.0f;
  auto m = listfixtures::FinestOver(cube.get());
  testing::internal::CaptureStdout();
  EXPECT_EQ(m->writeTestOutPut(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(before);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "tmp"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  int k = 0;
  // Only compartments with fewer than two neighbours are written, numbered from 1 in list order
  // with their id in the name. In the line of three voxels these are the two ends.
  for (const Compartment* c : m->levels.back()->compartments)
    if (c->nrOfNeighbours < 2)
      expected.push_back("singleneigbourId" + std::to_string(c->id) + "Nr" +
                         std::to_string(++k) + ".pelixa");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(Count(out, "----Compartment----"), "2");
  // Each written pattern must also print the compartment dump and the answer 1.
  EXPECT_EQ(Count(out, "Skel Returns:1\n"), "2") << out;
  const std::string pattern = FileText((folder.Path() / "tmp" / names.front()).string());
  // The pattern has 16 points and 12 faces, as the two boxes of the PelixA test above do.
  EXPECT_EQ(Lines(pattern)[3], "SIZE 16 12");
}
} // namespace
