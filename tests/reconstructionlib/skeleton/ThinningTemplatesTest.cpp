/*
 * Tests `Primitive`, a 3×3×3 cell pattern that can be built from numbered rows of two template
 * sets (6 and 26), rotated, mirrored, compared and written as PELIXA text. Rotation and mirroring
 * are checked against explicit index maps by starting from cells that hold their own index.
 * Comparison is checked in two forms: `==`, where DontCare matches anything, and `TheyAreTheSame`,
 * which is exact. The writer tests pin the exact file text for one cell, the counts and last face
 * for template 16, stdout output for a null path, and the failure code for an unwritable path.
 */
#include "reconstructionlib/skeleton/Primitive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A pattern whose cells hold their own flat index, so a permutation of the
// cells can be read back from the values.
Primitive NumberedCells()
{
  // Values 0..26 all fit in an unsigned char, so after a permutation each cell's value names the
  // cell it came from.
  Primitive p;
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    p.SetCell(i, static_cast<unsigned char>(i));
  return p;
}

// a varies slowest; for example, (1,2,0) gives 9 + 6 + 0 = 15.
int CellIndex(int a, int b, int c) { return a * 9 + b * 3 + c; }

std::string ReadFile(const std::string& path)
{
  // A file that cannot be opened yields an empty string, which then fails the comparison.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempPath(const std::string& name)
{
  return testing::TempDir() + name;
}

}  // namespace

TEST(Primitive, DefaultAndCellConstructorsGiveNumberMinusOne)
{
  Primitive empty;
  EXPECT_EQ(empty.number, -1);
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    EXPECT_EQ(empty.Cell(i), 0);

  Primitive numbered = NumberedCells();
  // Copying the cells does not copy the number; it resets to -1.
  Primitive copy(numbered.data);
  EXPECT_EQ(copy.number, -1);
  EXPECT_EQ(TheyAreTheSame(copy, numbered), 1);
}

TEST(Primitive, BaseTemplatesStartFromTheirTableRows)
{
  // Spot checks of the tables: the first row, a template that differs between
  // the two sets, and the sparse template 16 of the 26 set.
  Primitive first(1, 26);
  // Each character is one cell's expected value, read as its digit.
  const char* row1 = "222112212112111201212211222";
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    EXPECT_EQ(first.Cell(i), row1[i] - '0') << "cell " << i;
  EXPECT_EQ(first.number, 1);

  Primitive last6(13, 6);
  const char* row13 = "222202222202010202222212222";
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    EXPECT_EQ(last6.Cell(i), row13[i] - '0') << "cell " << i;

  Primitive last26(22, 26);
  const char* row22 = "222212222222212122000220120";
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    EXPECT_EQ(last26.Cell(i), row22[i] - '0') << "cell " << i;
}

TEST(Primitive, TemplateFiveIsSharedAndTemplateFourDiffersInCell21)
{
  EXPECT_EQ(TheyAreTheSame(Primitive(5, 6), Primitive(5, 26)), 1);

  Primitive four6(4, 6), four26(4, 26);
  // Only cell 21 differs between the two versions of template 4.
  for (int i = 0; i < Primitive::NrOfCells; ++i) {
    if (i == 21)
      EXPECT_NE(four6.Cell(i), four26.Cell(i));
    else
      EXPECT_EQ(four6.Cell(i), four26.Cell(i)) << "cell " << i;
  }
}

TEST(Primitive, OneArgumentConstructorAndAnyTypeButSixUseTheirTables)
{
  // One argument means the 6 set, and any type other than 6 means the 26 set.
  EXPECT_EQ(TheyAreTheSame(Primitive(7), Primitive(7, 6)), 1);
  EXPECT_EQ(TheyAreTheSame(Primitive(7, 3), Primitive(7, 26)), 1);
  EXPECT_EQ(TheyAreTheSame(Primitive(7, 6), Primitive(7, 26)), 0);
}

TEST(Primitive, NumberOutsideTheTableGivesZeroCellsAndKeepsTheNumber)
{
  struct Case { int i; int type; };
  // 23 lies beyond the 26 set's last row (22) and 14 beyond the 6 set's last row (13); 0 and
  // negative numbers are outside both.
  for (Case c : {Case{23, 26}, Case{14, 6}, Case{0, 26}, Case{-3, 6}}) {
    Primitive p(c.i, c.type);
    EXPECT_EQ(p.number, c.i);
    for (int k = 0; k < Primitive::NrOfCells; ++k)
      EXPECT_EQ(p.Cell(k), 0) << c.i << "/" << c.type;
  }
  Primitive p(23, 26);
  EXPECT_EQ(p.number, 23);
}

TEST(Primitive, TemplateSettersIgnoreUnknownNumbers)
{
  Primitive p = NumberedCells();
  p.Templates26(23);
  p.Templates6(14);
  p.Templates6(0);
  EXPECT_EQ(TheyAreTheSame(p, NumberedCells()), 1);
  // A known number overwrites every cell, whatever was there before.
  p.Templates26(16);
  EXPECT_EQ(TheyAreTheSame(p, Primitive(16, 26)), 1);
}

TEST(Primitive, RotateAndMirrorPermuteCellsExactlyByTheirTable)
{
  using Source = std::function<int(int, int, int)>;
  struct Case {
    const char* name;
    std::function<void(Primitive&)> apply;
    Source old;
  };
  // Each map gives, for a new position (a,b,c), the old flat index now found there; for
  // Rotate(1,90), new cell (0,1,2) holds old cell CellIndex(0,2,1) = 7.
  const std::vector<Case> cases = {
    {"Rotate(1,90)", [](Primitive& p) { p.Rotate(1, 90); }, [](int a, int b, int c) { return CellIndex(a, c, b); }},
    {"Rotate(1,180)", [](Primitive& p) { p.Rotate(1, 180); }, [](int a, int b, int c) { return CellIndex(a, b, 2 - c); }},
    {"Rotate(1,270)", [](Primitive& p) { p.Rotate(1, 270); }, [](int a, int b, int c) { return CellIndex(a, 2 - b, 2 - c); }},
    {"Rotate(2,90)", [](Primitive& p) { p.Rotate(2, 90); }, [](int a, int b, int c) { return CellIndex(c, b, a); }},
    {"Rotate(2,180)", [](Primitive& p) { p.Rotate(2, 180); }, [](int a, int b, int c) { return CellIndex(a, b, 2 - c); }},
    {"Rotate(2,270)", [](Primitive& p) { p.Rotate(2, 270); }, [](int a, int b, int c) { return CellIndex(2 - a, b, 2 - c); }},
    {"Rotate(3,90)", [](Primitive& p) { p.Rotate(3, 90); }, [](int a, int b, int c) { return CellIndex(b, a, c); }},
    {"Rotate(3,180)", [](Primitive& p) { p.Rotate(3, 180); }, [](int a, int b, int c) { return CellIndex(2 - a, b, c); }},
    {"Rotate(3,270)", [](Primitive& p) { p.Rotate(3, 270); }, [](int a, int b, int c) { return CellIndex(2 - a, 2 - b, c); }},
    {"Mirror(1)", [](Primitive& p) { p.Mirror(1); }, [](int a, int b, int c) { return CellIndex(2 - a, b, c); }},
    {"Mirror(2)", [](Primitive& p) { p.Mirror(2); }, [](int a, int b, int c) { return CellIndex(a, 2 - b, c); }},
    {"Mirror(3)", [](Primitive& p) { p.Mirror(3); }, [](int a, int b, int c) { return CellIndex(a, b, 2 - c); }},
  };
  for (const Case& k : cases) {
    Primitive p = NumberedCells();
    k.apply(p);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(p.data[a][b][c], k.old(a, b, c)) << k.name << " at " << a << b << c;
  }
}

TEST(Primitive, RotateOneNinetyTwiceRestoresAndOneEightyEqualsMirrorThree)
{
  Primitive p = NumberedCells();
  // Rotate(1,90) swaps the last two coordinates, so applying it twice gives the identity.
  p.Rotate(1, 90);
  EXPECT_EQ(TheyAreTheSame(p, NumberedCells()), 0);
  p.Rotate(1, 90);
  EXPECT_EQ(TheyAreTheSame(p, NumberedCells()), 1);

  Primitive r = NumberedCells(), m = NumberedCells();
  r.Rotate(1, 180);
  m.Mirror(3);
  EXPECT_EQ(TheyAreTheSame(r, m), 1);
}

TEST(Primitive, ZeroOrUnknownAngleAndUnknownMirrorAxisChangeNothing)
{
  Primitive p = NumberedCells();
  // Each call returns 0 without changing a cell, including axis 7 when the angle is 0.
  EXPECT_EQ(p.Rotate(2, 0), 0);
  EXPECT_EQ(p.Rotate(7, 0), 0);
  EXPECT_EQ(p.Rotate(1, 45), 0);
  EXPECT_EQ(p.Rotate(3, 360), 0);
  EXPECT_EQ(p.Mirror(0), 0);
  EXPECT_EQ(p.Mirror(4), 0);
  EXPECT_EQ(p.Mirror(-1), 0);
  EXPECT_EQ(TheyAreTheSame(p, NumberedCells()), 1);
}

TEST(PrimitiveDeathTest, RotateAboutAnUnknownAxisEndsTheProcess)
{
  // Axis 4 with 90 degrees and axis 0 with 45 degrees both exit with code 1. Since Rotate(7,0)
  // above returned normally, a zero angle returns before the axis is checked, while 45 does not.
  EXPECT_EXIT(
      {
        Primitive p;
        p.Rotate(4, 90);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        Primitive p;
        p.Rotate(0, 45);
      },
      testing::ExitedWithCode(1), "");
}

TEST(Primitive, DontCareMatchesEitherSideAndSamenessIsExact)
{
  Primitive anything;
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    anything.SetCell(i, Primitive::DontCare);

  // All 22 templates of the 26 set are matched by an all-DontCare pattern in both operand orders.
  for (int t = 1; t <= Primitive::NrOfTemplates26; ++t) {
    Primitive other(t, 26);
    EXPECT_EQ(anything == other, 1);
    EXPECT_EQ(other == anything, 1);
    EXPECT_EQ(TheyAreTheSame(anything, other), 0);
  }
  EXPECT_EQ(TheyAreTheSame(anything, anything), 1);

  Primitive present, absent;
  present.SetCell(5, Primitive::Present);
  // Present against an empty cell fails `==`; once that cell is DontCare it matches both ways, but
  // it is still not the same.
  EXPECT_EQ(present == absent, 0);
  absent.SetCell(5, Primitive::DontCare);
  EXPECT_EQ(present == absent, 1);
  EXPECT_EQ(absent == present, 1);
  EXPECT_EQ(TheyAreTheSame(present, absent), 0);

  // The number plays no part in either comparison.
  Primitive a(3, 26), b(3, 26);
  b.number = 9;
  EXPECT_EQ(a == b, 1);
  EXPECT_EQ(TheyAreTheSame(a, b), 1);
}

TEST(Primitive, GetDataFieldCopiesNothing)
{
  Primitive p(1, 26);
  unsigned char field[3][3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        field[a][b][c] = 7;
  // Returns 0 and leaves both the field and the pattern as they were.
  EXPECT_EQ(p.GetDataField(field), 0);
  EXPECT_EQ(TheyAreTheSame(p, Primitive(1, 26)), 1);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(field[a][b][c], 7);
}

TEST(Primitive, PelixaTextOfOneCellIsTheReviewedReference)
{
  Primitive p;
  // One cell with value 2 becomes a unit cube from (1,2,0) to (2,3,1): 8 corner points, each
  // carrying c = 2, and 6 faces.
  p.data[1][2][0] = 2;
  std::string path = TempPath("one_cell.pelixa");
  ASSERT_EQ(p.writePelixA(const_cast<char*>(path.c_str())), 0);

  // Points run around the bottom square and then the top square; each face line lists four of
  // those point indices.
  const std::string expected =
      "PELIXADATA\n"
      "GRIDTYPE UNSTRUCTURED_MIX\n"
      "SYMMETRY NONE\n"
      "SIZE 8 6\n"
      "DATANUMBER 4\n"
      "Z\nNAME location\nLABEL x\nMIN 0.0\nMAX 3.0\n"
      "Z\nNAME location\nLABEL y\nMIN 0.0\nMAX 3.0\n"
      "Z\nNAME location\nLABEL z\nMIN 0.0\nMAX 3.0\n"
      "Z\nNAME location\nLABEL c\nMIN 0.0\nMAX 4.0\n"
      "TEXT1 Compartmentlist\n"
      "TEXT2 \n"
      "DATA\n"
      "x\ty\tz\tc\n"
      "1.0\t2.0\t0.0\t2.0\n"
      "2.0\t2.0\t0.0\t2.0\n"
      "2.0\t3.0\t0.0\t2.0\n"
      "1.0\t3.0\t0.0\t2.0\n"
      "1.0\t2.0\t1.0\t2.0\n"
      "2.0\t2.0\t1.0\t2.0\n"
      "2.0\t3.0\t1.0\t2.0\n"
      "1.0\t3.0\t1.0\t2.0\n"
      "ELEMENTS\n"
      "0\t1\t2\t3\n"
      "0\t4\t5\t1\n"
      "5\t6\t2\t1\n"
      "7\t6\t2\t3\n"
      "4\t5\t6\t7\n"
      "0\t4\t7\t3\n"
      "END\n";
  EXPECT_EQ(ReadFile(path), expected);
  std::remove(path.c_str());
}

TEST(Primitive, PelixaOfTemplateSixteenHasSevenCubes)
{
  std::string path = TempPath("template16.pelixa");
  ASSERT_EQ(Primitive(16, 26).writePelixA(const_cast<char*>(path.c_str())), 0);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_GT(lines.size(), 4u);
  // Template 16 has seven non-zero cells: 7 × 8 = 56 points and 7 × 6 = 42 faces.
  EXPECT_EQ(lines[3], "SIZE 56 42");

  size_t data = 0, elements = 0, end = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "DATA") data = i;
    if (lines[i] == "ELEMENTS") elements = i;
    if (lines[i] == "END") end = i;
  }
  EXPECT_EQ(elements - data - 2, 56u);  // after "DATA" and the column line
  EXPECT_EQ(end - elements - 1, 42u);
  EXPECT_EQ(end, lines.size() - 1);
  // Cells run x slowest: the first non-zero cell of template 16 is the centre.
  EXPECT_EQ(lines[data + 2], "1.0\t1.0\t1.0\t1.0");
  // The last cube's points are 48..55; its last face is the single-cell face 0 4 7 3 shifted by
  // 48.
  EXPECT_EQ(lines[end - 1], "48\t52\t55\t51");
  std::remove(path.c_str());
}

TEST(Primitive, PelixaToStandardOutputWhenPathIsNull)
{
  Primitive p;
  testing::internal::CaptureStdout();
  // A null path writes to standard output; an empty pattern gives no point lines and no face
  // lines.
  EXPECT_EQ(p.writePelixA(nullptr), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SIZE 0 0\n"), std::string::npos);
  EXPECT_NE(out.find("DATA\nx\ty\tz\tc\nELEMENTS\nEND\n"), std::string::npos);
}

TEST(Primitive, PelixaIntoAMissingFolderReturnsOne)
{
  std::string path = TempPath("no_such_folder/x.pelixa");
  // The file cannot be created in a missing folder, and the writer returns 1.
  EXPECT_EQ(Primitive(16, 26).writePelixA(const_cast<char*>(path.c_str())), 1);
}
