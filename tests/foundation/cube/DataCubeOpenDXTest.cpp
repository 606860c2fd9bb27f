/*
 * Checks writeDataForDX. It writes the byte volume under the given name, a ".general" header that
 * describes it for OpenDX, and an info side file with the same text as the z/x-switched writer. It
 * returns 1007 when either the data or the header cannot be written, and writes no header after a
 * failed data write. One test runs OpenDX's dxexec, when it is installed, to import the header and
 * sample every voxel position.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "SideFormatTools.h"
#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

namespace {

TEST(DataCubeOpenDX, HeaderNamesTheDataFileGridFormatAndSpacing)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {4, 3, 2}, {0.36, 0.5, 1.25}, OwnByte);
  const std::string name = folder / "cube.raw";
  ASSERT_EQ(cube.writeDataForDX(name.c_str()), 0);
  // Each axis is listed as origin 0 followed by its spacing with six decimals.
  EXPECT_EQ(FileText(name + ".general"),
            "file=" + name +
                "\ngrid = 4  x 3  x 2\nformat = msb ieee \ninterleaving = record \n"
                "majority = row \nfield = field0 \nstructure = scalar \ntype = unsigned byte\n"
                "dependency = positions\npositions = regular, regular, regular, 0, 0.360000 , "
                "0, 0.500000, 0, 1.250000 \n \n end\n");
  EXPECT_EQ(FileText(name + ".info.txt"),
            "Size:1:4\n2:3\n3:2\n\nSpaceing:1:0.36\n2:0.5\n3:1.25\n\n"
            "z,x switched so data follows like this z,y,x\n");
}

// dx imports the header with its data; at the physical position of every
// voxel it finds that voxel's byte, and the grid spans the cube's extent.
TEST(DataCubeOpenDX, OpenDXImportsTheHeaderAndFindsEveryVoxelAtItsPosition)
{
  if (DxExecutable().empty())
    GTEST_SKIP() << "OpenDX's dxexec is not installed (Debian package dx)";
  ScratchFolder folder;
  DataCube cube(3);
  // 48 voxels: dx prints up to 50 values in full.
  FillCube(cube, {4, 3, 4}, {0.5, 0.25, 2.0}, OwnByte);
  const std::string name = folder / "cube.raw";
  ASSERT_EQ(cube.writeDataForDX(name.c_str()), 0);

  std::ostringstream script;
  script << "a = Import(\"" << name << ".general\");\np = Construct({";
  std::vector<int> expected;
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        // Each point is the voxel's physical position (x * 0.5, y * 0.25, z * 2.0), and expected
        // collects the voxel's byte in the same order.
        script << (expected.empty() ? "" : ", ") << "[" << x * 0.5 << " " << y * 0.25 << " "
               << z * 2.0 << "]";
        expected.push_back(static_cast<int>(cube(x, y, z)));
      }
  script << "});\nm = Map(p, a);\nPrint(m, \"rd\", \"data\");\n"
         << "v = Measure(a, \"volume\");\nPrint(v, \"rd\");\n";
  const std::string output = RunDx(script.str(), folder);
  EXPECT_EQ(DxByteValues(output), expected) << output;
  // The measured volume spans (size - 1) * spacing per axis: 3 * 0.5 by 2 * 0.25 by 3 * 2.0 = 4.5.
  EXPECT_DOUBLE_EQ(DxConstant(output), 3 * 0.5 * 2 * 0.25 * 3 * 2.0) << output;
}

TEST(DataCubeOpenDX, TwoDimensionalCubeIsOnePlaneOfTheGrid)
{
  ScratchFolder folder;
  DataCube flat(2);
  FillCube(flat, {3, 2}, {0.5, 0.5}, OwnByte);
  const std::string name = folder / "plane.raw";
  ASSERT_EQ(flat.writeDataForDX(name.c_str()), 0);
  const std::string header = FileText(name + ".general");
  EXPECT_NE(header.find("grid = 3  x 2  x 1\n"), std::string::npos) << header;
  EXPECT_NE(header.find("0, 0.500000 , 0, 0.500000, 0, 1.000000 \n"), std::string::npos);
  // The plane's bytes come in index order 0, 3, 1, 4, 2, 5, that is y fastest, then x.
  EXPECT_EQ(FileBytes(name), std::vector<unsigned char>({255, 111, 37, 148, 74, 185}));
}

// Mended: writeDataForDX answered 0 whatever the data writer returned, and
// wrote a header for data that was never written.
TEST(DataCubeOpenDX, FailedDataFileOrHeaderIsReportedWith1007)
{
  ScratchFolder folder;
  DataCube cube(3);
  FillCube(cube, {2, 2, 2}, {1, 1, 1}, OwnByte);
  const std::string lost = folder / "missing-folder/cube.raw";
  EXPECT_EQ(cube.writeDataForDX(lost.c_str()), 1007);
  // /dev/full accepts the open and fails the write, so the failure is only seen on writing, and no
  // header follows.
  EXPECT_EQ(cube.writeDataForDX("/dev/full"), 1007);
  EXPECT_FALSE(std::filesystem::exists("/dev/full.general"));

  const std::string name = folder / "cube.raw";
  std::filesystem::create_directory(name + ".general");  // the header cannot be created
  EXPECT_EQ(cube.writeDataForDX(name.c_str()), 1007);

  DataCube empty(3);
  // A cube with no values also gives 1007 and leaves no header.
  EXPECT_EQ(empty.writeDataForDX((folder / "empty.raw").c_str()), 1007);
  EXPECT_FALSE(std::filesystem::exists(folder / "empty.raw.general"));
}

}  // namespace
