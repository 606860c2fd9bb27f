/*
 * Tests the HOC tokenizer's C-style interface. openHocFile opens a file, and each readTag call
 * reads one statement and returns its code, or 0 at the end and -1 on error. Names are left in
 * name1 and name2, and numbers in value1 and value2 or in pt3dVector. The tokenizer holds its open
 * file as shared state, so the fixture closes it after every test. The cases cover the writer's
 * statements, name and number limits, malformed and random input, every prefix of a valid file,
 * and descriptor handling.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hocloader/HocTokenizer.h"
#include "tests/hocloader/HocFixtures.h"

namespace {

// Writes texts into files of a scratch folder.
class HocTokenizerTest : public ::testing::Test
{
protected:
  // Closes any file a failing test left open, so the next test starts without one.
  void TearDown() override { closeFile(); }

  // Each call gets a new name (cell0.hoc, cell1.hoc, ...), since WriteHoc numbers files after
  // those already in the folder.
  std::string Write(const std::string& text) { return hocfixtures::WriteHoc(folder, text); }

  // Opens the text and reads statements until the end or an error; returns
  // the codes read, the last one 0 or -1.
  std::vector<int> ReadAll(const std::string& text)
  {
    std::vector<int> codes;
    if (openHocFile(Write(text).c_str()) != 0)
      return codes;
    // The cap stops a reader that never reaches the end or an error from looping forever.
    for (int i = 0; i < 100000; ++i) {
      codes.push_back(readTag());
      if (codes.back() <= 0)
        break;
    }
    return codes;
  }

  ScratchFolder folder;
};

using hocfixtures::OpenDescriptors;

}  // namespace

// Codes seen here: 8 create, 7 access, 4 assignment (nseg included), 9 pt3dclear and 12 connect.
// Braces are optional, blanks may surround every part, header comments are skipped, and numbers
// may carry a sign, an exponent or a leading dot.
TEST_F(HocTokenizerTest, StatementsOfTheWriterAndHeaderGiveTheirCodesAndParts)
{
  struct Case
  {
    const char* text;
    int code;
    const char* name1;
    const char* name2;
    double value1, value2;
  } cases[] = {
    {"{create Cellbody}\n", 8, "Cellbody", "", 0, 0},
    {"{create Dendrite17}\n", 8, "Dendrite17", "", 0, 0},
    {"{access Dendrite17}\n", 7, "Dendrite17", "", 0, 0},
    {"{nseg=12}\n", 4, "nseg", "", 12, 0},
    {"{pt3dclear()}\n", 9, "", "", 0, 0},
    {"{connect Dendrite4(0), Cellbody(1)}\n", 12, "Dendrite4", "Cellbody", 0, 1},
    {"{connect  Dendrite4(0), Cellbody(1)}\n\n", 12, "Dendrite4", "Cellbody", 0, 1},
    {"{connect Dendrite9(0), Dendrite4(1)}\n", 12, "Dendrite9", "Dendrite4", 0, 1},
    {"minLengthOfDendriteInQm = 5\n", 4, "minLengthOfDendriteInQm", "", 5, 0},
    {"minDistanceFromBodyPositionInQm = 20\n", 4, "minDistanceFromBodyPositionInQm", "", 20, 0},
    {"px=168\n", 4, "px", "", 168, 0},
    {"dz=0.36\n", 4, "dz", "", 0.36, 0},
    {"/* This file is based on data file:/a/b.tif */\n{create A_1}", 8, "A_1", "", 0, 0},
    {"create Bare\n", 8, "Bare", "", 0, 0},
    {"{ connect A ( 0.5 ) , B ( 0.5 ) }", 12, "A", "B", 0.5, 0.5},
    {"d2 = -1.5e-3", 4, "d2", "", -1.5e-3, 0},
    {"d1=+.5", 4, "d1", "", 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(openHocFile(Write(c.text).c_str()), 0);
    EXPECT_EQ(readTag(), c.code);
    EXPECT_STREQ(name1, c.name1);
    EXPECT_STREQ(name2, c.name2);
    EXPECT_DOUBLE_EQ(value1, c.value1);
    EXPECT_DOUBLE_EQ(value2, c.value2);
    // Each case is a single statement, so the next read reports the end.
    EXPECT_EQ(readTag(), 0);
  }
}

TEST_F(HocTokenizerTest, Pt3daddDeliversItsFourNumbersInTheWritersFormats)
{
  ASSERT_EQ(openHocFile(Write("{pt3dadd(3.78, 7.38, 1.26, 0.72)}\n"
                              "{pt3dadd(-1e-05, 1.23457e+06, 0, 2.)}\n")
                          .c_str()),
            0);
  ASSERT_EQ(readTag(), 6);
  // pt3dVector is 0-based, unlike the loader's points.
  EXPECT_DOUBLE_EQ(pt3dVector[0], 3.78);
  EXPECT_DOUBLE_EQ(pt3dVector[1], 7.38);
  EXPECT_DOUBLE_EQ(pt3dVector[2], 1.26);
  EXPECT_DOUBLE_EQ(pt3dVector[3], 0.72);
  ASSERT_EQ(readTag(), 6);
  EXPECT_DOUBLE_EQ(pt3dVector[0], -1e-05);
  EXPECT_DOUBLE_EQ(pt3dVector[1], 1.23457e+06);
  EXPECT_DOUBLE_EQ(pt3dVector[2], 0.0);
  EXPECT_DOUBLE_EQ(pt3dVector[3], 2.0);
  EXPECT_EQ(readTag(), 0);
}

TEST_F(HocTokenizerTest, CommentsAndBlanksAloneAndAnEmptyFileEndAtOnce)
{
  EXPECT_EQ(ReadAll(""), std::vector<int>{0});
  EXPECT_EQ(ReadAll(" \n\t\r\n"), std::vector<int>{0});
  EXPECT_EQ(ReadAll("/* a */\n/**/ /* * / ** */\n"), std::vector<int>{0});
}

TEST_F(HocTokenizerTest, NameOf39CharactersFitsAndOneMoreIsAnError)
{
  // 39 characters are accepted; a 40th makes the read fail.
  std::string fits(39, 'n');
  ASSERT_EQ(openHocFile(Write("{create " + fits + "}").c_str()), 0);
  EXPECT_EQ(readTag(), 8);
  EXPECT_EQ(std::string(name1), fits);
  EXPECT_EQ(readTag(), 0);

  EXPECT_EQ(ReadAll("{create " + fits + "n}"), std::vector<int>{-1});
}

TEST_F(HocTokenizerTest, MalformedInputEndsWithMinusOne)
{
  const std::string huge(100000, 'h');
  // Cases include truncated statements, wrong argument counts, numbers that overflow to infinity
  // or are nan, stray braces, unclosed comments, control and non-ASCII bytes, and an embedded NUL.
  // Each must end in -1 rather than a crash or a hang.
  const std::string cases[] = {
    "{create",
    "{create Cellbody",
    "{create 12}",
    "{access}",
    "{nseg=}",
    "{nseg 3}",
    "{nseg=abc}",
    "{nseg=3",
    "{pt3dclear(}",
    "{pt3dadd(1, 2, 3)}",
    "{pt3dadd(1, 2, 3, 4",
    "{pt3dadd(1, 2, 3, 4, 5)}",
    "{pt3dadd(1; 2; 3; 4)}",
    "{connect A(0), B(1)",
    "{connect A(0) B(1)}",
    "{connect A, B}",
    "{connect A(0), (1)}",
    "{}",
    "}",
    "{create A}}",
    "{create " + huge + "}",
    huge + " = 1",
    "x = " + std::string(200, '1'),
    "x = 1e999",
    "x = -1e999",
    "x = nan",
    "x = inf",
    "x = 1.2.3",
    "x = 1e",
    "x = --1",
    "x = 0,36",
    "/* never closed",
    "{create A} /* never closed *",
    "/ not a comment",
    std::string("\x01\xff\xfe junk", 8),
    std::string("{create A}\0{create B}", 21),
    std::string("{create \xc3\xa4}"),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    std::vector<int> codes = ReadAll(text);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), -1);
  }
}

TEST_F(HocTokenizerTest, EveryPrefixOfAValidFileEndsWithZeroOrMinusOne)
{
  const std::string text =
    "/* This hoc file was created using Spindlow */\n"
    "dx=0.36\n"
    "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n"
    "{pt3dadd(60.66, 44.1, 3.6, 4.2)}\n"
    "{create Dendrite2}\n{connect  Dendrite2(0), Cellbody(1)}\n\n";
  // Cutting the file at every byte must end in 0 or -1, never a crash or a run past the cap.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    std::vector<int> codes = ReadAll(text.substr(0, n));
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(codes.back() == 0 || codes.back() == -1) << n;
  }
  // The full text reads as dx=, create, access, nseg=, pt3dclear, pt3dadd, create and connect,
  // then the end.
  EXPECT_EQ(ReadAll(text), (std::vector<int>{4, 8, 7, 4, 9, 6, 8, 12, 0}));
}

TEST_F(HocTokenizerTest, RandomBytesNeverCrashAndEndWithZeroOrMinusOne)
{
  // The fixed seed gives the same bytes on every run. Even rounds use any byte value, while odd
  // rounds draw from characters the grammar uses, so more texts get past the first token.
  std::mt19937 random(20240611);
  const char alphabet[] = "{}()=,.-+e0123456789 \n/*abcdxyz_";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 200, '\0');
    // sizeof minus one leaves out the string's terminating NUL.
    for (char& c : text)
      c = (round % 2 == 0) ? static_cast<char>(random() % 256)
                           : alphabet[random() % (sizeof(alphabet) - 1)];
    std::vector<int> codes = ReadAll(text);
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(codes.back() == 0 || codes.back() == -1) << round;
  }
}

TEST_F(HocTokenizerTest, FileIsClosedAtTheEndAndAfterAnError)
{
  int before = OpenDescriptors();
  ReadAll("{create A}\n");
  EXPECT_EQ(OpenDescriptors(), before);
  ReadAll("{create A}\n{junk");
  EXPECT_EQ(OpenDescriptors(), before);
  // Reopening while a file is open closes the first one.
  ASSERT_EQ(openHocFile(Write("{create A}").c_str()), 0);
  ASSERT_EQ(openHocFile(Write("{create B}").c_str()), 0);
  // Two opens leave only one extra descriptor; a second closeFile is harmless.
  EXPECT_EQ(OpenDescriptors(), before + 1);
  closeFile();
  closeFile();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(HocTokenizerTest, ReadingWithoutAnOpenFileIsAnError)
{
  closeFile();
  EXPECT_EQ(readTag(), -1);
  // ReadAll reaches the end, which closes the file, so a further read fails again.
  ReadAll("{create A}");
  EXPECT_EQ(readTag(), -1);
}

TEST_F(HocTokenizerTest, MissingFileAndDirectoryCannotBeOpened)
{
  EXPECT_NE(openHocFile((folder / "missing.hoc").c_str()), 0);
  EXPECT_NE(openHocFile(folder.Path().c_str()), 0);
  // A directory and a null path are refused just like a missing file.
  EXPECT_NE(openHocFile(nullptr), 0);
}
