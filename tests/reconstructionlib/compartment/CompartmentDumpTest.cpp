/*
 * Checks the text and image output of compartments: the cleartext names of connection kinds and
 * flag bits, the stream dump of a Compartment and of a Connection, the shell-index list, marking a
 * target cube with writeToDataCube, and the PPM slice writers. The Cleartext and Flags helpers
 * seed their string with "stale", so a match proves the call overwrites the text. Images are
 * written under the test framework's TempDir, read back byte for byte and removed. Each PPM
 * expected here is a "P6\nW H\n255\n" header followed by one grey byte per voxel, repeated three
 * times.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
std::string Cleartext(int kind)
{
  std::string t = "stale";
  // Unknown kinds also return 0; only the text marks them.
  EXPECT_EQ(cleartext(kind, t), 0);
  return t;
}

std::string Flags(int flags)
{
  std::string t = "stale";
  EXPECT_EQ(cleartextFlag(flags, t), 0);
  return t;
}

// Binary mode, so bytes such as 0xff and newlines come back unchanged for the exact comparison.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name)
{
  return ::testing::TempDir() + "compartment_dump_" + name;
}
} // namespace

TEST(Cleartext, NamesKeepTheirBlanksAndUnknownKindsSayUnknown)
{
  // Texts are compared verbatim, trailing and inner blanks included; kind 16 and any kind outside
  // 0..35 print the number followed by "Unknown!:".
  const std::pair<int, const char*> cases[] = {
      {0, "0=STopLeftFront "},      {1, "1=STopRightFront"},       {4, "4=SBottomLeftFront "},
      {6, "6=SBottomLeftRear "},    {7, "7=SBottomRightRear "},    {8, "8=SSingleChild"},
      {16, "16=Unknown!:"},         {17, "17=NTop"},               {18, "18=N Right"},
      {27, "27= N_BottomFrontRight"}, {31, "31=N_BottomBackLef"},  {32, "32= N_BottomBackRight"},
      {34, "34=NBottom"},           {35, "35=Father"},             {36, "36=Unknown!:"},
      {40, "40=Unknown!:"},         {-1, "-1=Unknown!:"}};
  for (const auto& [kind, text] : cases)
    EXPECT_EQ(Cleartext(kind), text);
}

TEST(Cleartext, FlagWordsComeInBitOrderAndHighBitsHaveNone)
{
  // Bits 0..6 map in order to the seven words shown for 0x3ff; 0x180 sets bits 7 and 8 and, like
  // bit 9, adds no word, while 0x38 (bits 3, 4, 5) gives BOUNDARYCOMP BODY ENDPOINT.
  EXPECT_EQ(Flags(0), "Flags:");
  EXPECT_EQ(Flags(0x180), "Flags:");
  EXPECT_EQ(Flags(0x38), "Flags:BOUNDARYCOMP BODY ENDPOINT ");
  EXPECT_EQ(Flags(0x3ff), "Flags:STRUCTUREONMYSURFACE SINGLE LOCKED BOUNDARYCOMP BODY ENDPOINT "
                          "SKELETONCOMP ");
}

TEST(Dump, VoxelCompartmentDumpsEveryLineExactly)
{
  auto cube = MakeCube(12, 12, 12);
  Compartment c(cube.get(), 1, Ints(5, 7, 9), Ints(1, 1, 1), nullptr, -1);
  Compartment top(cube.get(), 1, Ints(5, 7, 10), Ints(1, 1, 1), nullptr, -1);
  Compartment right(cube.get(), 1, Ints(6, 7, 9), Ints(1, 1, 1), nullptr, -1);
  c.SetNeigbour(&top, 17);
  c.SetNeigbour(&right, 18);
  right.SetNeigbour(&c, 21);
  // The numeric line prints 144 = BODY (16) + BIFURCATION (128), but the word line shows only
  // BODY, since bit 7 has no word.
  c.flags = BODY | BIFURCATION;
  c.distance = 4;
  std::ostringstream os;
  os << c;
  const std::string id = std::to_string(c.id);
  const std::string t = std::to_string(top.id);
  const std::string r = std::to_string(right.id);
  // On the DataCube path each vector prints one "index:value" line per axis; forward records come
  // newest first (18 before 17), and the reverse record of right's kind 21 shows right's id.
  EXPECT_EQ(os.str(), "----Compartment----\n"
                      "id:" + id + "\n"
                      "Dimension:3\n"
                      "Start:\n1:5\n2:7\n3:9\n\n"
                      "Size:\n1:1\n2:1\n3:1\n\n"
                      "d:\n1:1\n2:1\n3:1\n\n"
                      "Flags:144\n"
                      "Flags:BODY \n"
                      "d:4\n"
                      "Connections:(k:18=N Right id:" + r + ")(k:17=NTop id:" + t +
                      ")There are2Elements in the connection list\n\n"
                      "Reverseconnections:(k:21=NLeft id:" + r +
                      ")There are1Elements in the reverse connection list\n\n"
                      "-------------------\n");
}

TEST(Dump, ACompartmentWithoutConnectionsSaysThereAreNone)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment c(cube.get(), 1, Ints(0, 0, 0), Ints(2, 2, 2), nullptr, -1);
  std::ostringstream os;
  os << c;
  // Both lists print their count of 0 right after the header, with no entries before it.
  EXPECT_NE(os.str().find("\nConnections:There are0Elements in the connection list\n\n"
                          "Reverseconnections:There are0Elements in the reverse connection list\n\n"),
            std::string::npos);
}

TEST(Dump, ARecordWithoutPartnerDumpsItsIdAsNullInsteadOfDereferencingIt)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment c(cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  // The reverse record's From is null; the dump takes the id shown for a reverse record from From,
  // so it prints "null" here.
  Connection orphan{17, nullptr, &c};
  c.addToReverseConnectionList(orphan);
  std::ostringstream os;
  os << c;
  EXPECT_NE(os.str().find("\nReverseconnections:(k:17=NTop id:null)There are1Elements"),
            std::string::npos)
      << os.str();
  // Taken out again, so the destructor finds its records paired.
  EXPECT_EQ(c.deleteFromReverseConnectionList(orphan), 0);
}

TEST(Dump, ConnectionDumpShowsKindAndAddresses)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment a(cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  Compartment b(cube.get(), 1, Ints(1, 0, 0), Ints(1, 1, 1), nullptr, -1);
  Connection c{18, &a, &b};
  std::ostringstream expected;
  // From and To are printed as raw addresses.
  expected << "----Connection----\nKind:18\nFrom:" << static_cast<const void*>(&a) << "\nTo:"
           << static_cast<const void*>(&b) << "\n-------------------\n";
  std::ostringstream os;
  os << c;
  EXPECT_EQ(os.str(), expected.str());
  // Equality needs the same kind, source and partner, in that order; isKindEqual compares only the
  // kind and answers 1 or 0.
  EXPECT_TRUE(c == (Connection{18, &a, &b}));
  EXPECT_FALSE(c == (Connection{18, &b, &a}));
  EXPECT_FALSE(c == (Connection{17, &a, &b}));
  EXPECT_EQ(isKindEqual(c, 18), 1);
  EXPECT_EQ(isKindEqual(c, 17), 0);
}

TEST(ShellIndex, SetReplacesGetCopiesAddPutsInFront)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment c(cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  c.AddShellIndex(9);
  // SetShellIndex replaces the whole list, the earlier 9 included.
  EXPECT_EQ(c.SetShellIndex({3, 1, 2}), 0);
  EXPECT_EQ(c.GetShellIndex(), (std::list<int>{3, 1, 2}));
  c.AddShellIndex(7);
  // GetShellIndex returns a copy, so clearing it leaves the compartment's list as it was.
  std::list<int> copy = c.GetShellIndex();
  copy.clear();
  EXPECT_EQ(c.GetShellIndex(), (std::list<int>{7, 3, 1, 2}));
}

TEST(WriteToDataCube, TheMarkFollowsTheFlagsAndStaysInsideTheTarget)
{
  // ENDPOINT (even with NOTCONNECTED), BODY and BIFURCATION mark 1.0; NOTCONNECTED alone marks
  // 0.5; any other flags, 0 included, mark 0.9.
  const std::pair<int, float> cases[] = {{NOTCONNECTED | ENDPOINT, 1.0f},
                                         {BODY, 1.0f},
                                         {BIFURCATION, 1.0f},
                                         {NOTCONNECTED, 0.5f},
                                         {BOUNDARYCOMP, 0.9f},
                                         {0, 0.9f}};
  for (const auto& [flags, value] : cases)
  {
    auto source = MakeCube(8, 8, 8);
    auto out = MakeCube(4, 4, 4);
    // Box x 2..4, y 3..4, z 1..2; the 4x4x4 target keeps only x 2..3, y 3, z 1..2.
    Compartment c(source.get(), 1, Ints(2, 3, 1), Ints(3, 2, 2), nullptr, -1);
    c.flags = flags;
    EXPECT_EQ(c.writeToDataCube(out.get()), 0);
    int marked = 0;
    for (int z = 0; z < 4; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
          // The upper x and y bounds are left out because the loop already stops at 3.
          const bool inBox = x >= 2 && y >= 3 && z >= 1 && z <= 2;
          EXPECT_EQ((*out)(x, y, z), inBox ? value : 0.0f) << x << y << z;
          marked += inBox;
        }
    EXPECT_EQ(marked, 4); // x 2..3 (4 is outside the target), y 3, z 1..2
  }
}

TEST(SlicePPM, EachAxisGivesItsPlaneRowByRow)
{
  auto cube = MakeCube(6, 6, 6);
  // Voxel (x, y, z) of the box holds (x + 4y + 8z) / 255 plus a little, so
  // each byte names its voxel.
  Compartment box(cube.get(), 1, Ints(1, 1, 1), Ints(4, 2, 3), nullptr, -1);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        box(x, y, z) = (x + 4 * y + 16 * z + 0.5f) / 255.0f;
  struct Case
  {
    int slice, axis;
    std::string header;
    std::vector<int> bytes; // grey values, each written three times
  };
  // Slice numbers are box-relative; axis 3 cuts a z plane of width 4 and height 2, axis 2 a y
  // plane (x across, z down) and axis 1 an x plane (y across, z down). For example, axis 2 slice 1
  // reads 4 + 16z + x, giving 4..7, 20..23, 36..39.
  const Case cases[] = {
      {0, 3, "P6\n4 2\n255\n", {0, 1, 2, 3, 4, 5, 6, 7}},
      {2, 3, "P6\n4 2\n255\n", {32, 33, 34, 35, 36, 37, 38, 39}},
      {1, 2, "P6\n4 3\n255\n", {4, 5, 6, 7, 20, 21, 22, 23, 36, 37, 38, 39}},
      {0, 1, "P6\n2 3\n255\n", {0, 4, 16, 20, 32, 36}},
      {3, 1, "P6\n2 3\n255\n", {3, 7, 19, 23, 35, 39}},
  };
  for (const Case& c : cases)
  {
    const std::string path = TempPath("slice.ppm");
    EXPECT_EQ(box.writeSlicePPM(path.c_str(), c.slice, c.axis), 0);
    std::string expected = c.header;
    for (int g : c.bytes)
      expected += std::string(3, static_cast<char>(g));
    EXPECT_EQ(ReadFile(path), expected) << "axis " << c.axis << " slice " << c.slice;
    std::remove(path.c_str());
  }
}

TEST(SlicePPM, ASliceOutsideTheBoxIsReportedPerVoxelAndWrittenWithTheStartVoxel)
{
  auto cube = MakeCube(3, 3, 3);
  Compartment box(cube.get(), 1, Ints(0, 0, 0), Ints(2, 1, 1), nullptr, -1);
  (*cube)(0, 0, 0) = 1.0f;
  const std::string path = TempPath("outside.ppm");
  ::testing::internal::CaptureStderr();
  // Slice 5 lies outside the one-voxel-deep box: each of the two reads reports its box-relative
  // coordinates and the box size, returns the start voxel (1.0, so byte 255), and the call still
  // returns 0.
  EXPECT_EQ(box.writeSlicePPM(path.c_str(), 5, 3), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Access without a valid range!\nx,y,z=0,0,5\nSize\n1:2\n2:1\n3:1\n\n"
                 "Access without a valid range!\nx,y,z=1,0,5\nSize\n1:2\n2:1\n3:1\n\n");
  EXPECT_EQ(ReadFile(path), "P6\n2 1\n255\n" + std::string(6, '\xff'));
  std::remove(path.c_str());
}

TEST(SlicePPM, GreyBytesAreTruncatedAndClampedToTheByteRange)
{
  auto cube = MakeCube(7, 1, 1);
  const float values[] = {1.0f, 0.5f, 0.999f, 0.0f, 2.0f, -0.5f, 1.0e30f};
  // Each byte is value * 255 truncated, then clamped to 0..255: 0.5 gives 127.5 and so 127, 0.999
  // gives 254.7 and so 254, 2.0 and 1e30 give 255, and -0.5 gives 0.
  const int bytes[] = {255, 127, 254, 0, 255, 0, 255};
  for (int x = 0; x < 7; ++x)
    (*cube)(x, 0, 0) = values[x];
  Compartment row(cube.get(), 1, Ints(0, 0, 0), Ints(7, 1, 1), nullptr, -1);
  const std::string path = TempPath("grey.ppm");
  ASSERT_EQ(row.writeSlicePPM(path.c_str(), 0, 3), 0);
  std::string expected = "P6\n7 1\n255\n";
  for (int b : bytes)
    expected += std::string(3, static_cast<char>(b));
  EXPECT_EQ(ReadFile(path), expected);
  std::remove(path.c_str());
}

TEST(SlicePPM, FaultUnwritableFileOrUnknownAxisIsReportedAsFailure)
{
  auto cube = MakeCube(2, 2, 2);
  Compartment box(cube.get(), 1, Ints(0, 0, 0), Ints(2, 2, 2), nullptr, -1);
  const std::string missingDir = TempPath("no_such_dir/slice.ppm");
  ::testing::internal::CaptureStderr();
  // A path inside a missing directory cannot be opened: both writers return 1 and report "Cannot
  // open".
  EXPECT_EQ(box.writeSlicePPM(missingDir.c_str(), 0, 3), 1);
  EXPECT_EQ(box.writePPM2D(missingDir.c_str()), 1);
  const std::string path = TempPath("axis.ppm");
  // Any earlier file is removed first, so the final check sees only what the unknown-axis calls
  // left.
  std::remove(path.c_str());
  EXPECT_EQ(box.writeSlicePPM(path.c_str(), 0, 4), 1);
  // Axes outside 1..3, both 4 and 0, return 1.
  EXPECT_EQ(box.writeSlicePPM(path.c_str(), 0, 0), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot open"), std::string::npos);
  EXPECT_NE(err.find("Unknown axis 4"), std::string::npos);
  // No half-written image is left behind.
  EXPECT_FALSE(std::ifstream(path).good());
}

TEST(PPM2D, AFlatBoxIsWrittenRowByRowFromItsStart)
{
  auto cube = std::make_unique<DataCube>(2);
  Vector<double> spacing(2);
  spacing[1] = spacing[2] = 1.0;
  // A two-dimensional cube with unit spacing, so the compartment built on it is flat.
  cube->SetCubeSizeAndSpaceing(Ints(4, 4), spacing);
  cube->MallocCube();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      (*cube)(x, y) = (10 * y + x + 0.5f) / 255.0f;
  // The box covers rows y 2..3 and columns x 1..3, so it holds 10y + x = 21, 22, 23, 31, 32, 33.
  Compartment flat(cube.get(), 1, Ints(1, 2), Ints(3, 2), nullptr, -1);
  const std::string expectedPixels = [] {
    std::string s;
    for (int g : {21, 22, 23, 31, 32, 33})
      s += std::string(3, static_cast<char>(g));
    return s;
  }();
  const std::string path = TempPath("flat.ppm");
  EXPECT_EQ(flat.writePPM2D(path.c_str()), 0);
  EXPECT_EQ(ReadFile(path), "P6\n3 2\n255\n" + expectedPixels);
  // The slice writer ignores slice and axis for a flat box.
  EXPECT_EQ(flat.writeSlicePPM(path.c_str(), 7, 9), 0);
  EXPECT_EQ(ReadFile(path), "P6\n3 2\n255\n" + expectedPixels);
  std::remove(path.c_str());
}

TEST(PPM2D, AnEmptyBoxWritesOnlyTheHeader)
{
  auto cube = MakeCube(2, 2, 2);
  // A size of 0 on y makes the slice 3 wide and 0 high: only the header is written, and the call
  // returns 0.
  Compartment empty(cube.get(), 1, Ints(0, 0, 0), Ints(3, 0, 2), nullptr, -1);
  const std::string path = TempPath("empty.ppm");
  EXPECT_EQ(empty.writeSlicePPM(path.c_str(), 0, 3), 0);
  EXPECT_EQ(ReadFile(path), "P6\n3 0\n255\n");
  std::remove(path.c_str());
}
