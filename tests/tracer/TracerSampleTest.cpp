// The sample-stack library: SWC reading, rasterization, stack writing and
// MakeSampleStack.
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

#include <itkImageFileReader.h>

#include "SharedData.h"
#include "ChildProcess.h"
#include "SpindlowRun.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/SampleNeuron.h"
#include "tracer/sample/StackFit.h"
#include "tracer/sample/StackWriter.h"
#include "tracer/sample/SwcMorphology.h"

namespace
{
using ImageType = itk::Image<unsigned int, 3>;

// Pixels are read as unsigned int, so 8-bit voxels come back as plain numbers 0-255. ITK's Update
// throws when the file cannot be read.
ImageType::Pointer ReadStack(const std::filesystem::path& path)
{
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(path.string());
  reader->Update();
  return reader->GetOutput();
}

// Every call writes tree.swc in the folder it is given, so each case below uses its own
// ScratchFolder.
std::filesystem::path WriteText(const ScratchFolder& dir, const std::string& text)
{
  const auto path = dir / "tree.swc";
  std::ofstream(path) << text;
  return path;
}

TEST(SwcMorphology, ReadsPointsSkippingCommentsAndBlankLines)
{
  ScratchFolder dir;
  // Covers a leading comment, a blank line, leading spaces, a CRLF ending and an exponent: 3e1
  // gives z 30.
  const auto path = WriteText(dir, "# a comment\n\n1 1 0 0 0 5 -1\n  2 3 1.5 -2 3e1 0.5 1\r\n"
                                   "3 4 1 1 1 0.25 2\n");
  SwcMorphology m;
  std::string error;
  ASSERT_EQ(m.Read(path.string(), error), 0) << error;
  ASSERT_EQ(m.Points().size(), 3u);
  EXPECT_EQ(m.Points()[1].type, 3);
  EXPECT_DOUBLE_EQ(m.Points()[1].z, 30.0);
  // ParentIndex maps a point to its parent's index in Points, not to its SWC id; the root with
  // parent -1 gives -1.
  EXPECT_EQ(m.ParentIndex(2), 1);
  EXPECT_EQ(m.ParentIndex(0), -1);
  EXPECT_EQ(m.ChildIndices()[0], std::vector<int>{1});
}

TEST(SwcMorphology, MalformedFilesAreRefusedWithFileAndLine)
{
  struct Case
  {
    const char* what;
    const char* text;
    const char* where; // expected in the message
  };
  const Case cases[] = {
      {"too few numbers", "1 1 0 0 0 5 -1\n2 3 1 1 1 1\n", ":2:"},
      {"a word for a number", "1 1 0 0 0 5 -1\n2 3 1 x 1 1 1\n", ":2:"},
      {"text after the point", "1 1 0 0 0 5 -1 extra\n", ":1:"},
      {"negative radius", "# c\n1 1 0 0 0 -5 -1\n", ":2:"},
      {"duplicate id", "1 1 0 0 0 5 -1\n1 3 1 1 1 1 1\n", ":2:"},
      {"unknown parent", "1 1 0 0 0 5 -1\n2 3 1 1 1 1 7\n", "parent 7"},
      {"parent cycle", "1 3 0 0 0 5 2\n2 3 1 1 1 1 1\n", "cycle"},
  };
  for (const Case& c : cases)
  {
    ScratchFolder dir;
    const auto path = WriteText(dir, c.text);
    SwcMorphology m;
    std::string error;
    EXPECT_EQ(m.Read(path.string(), error), 1) << c.what;
    EXPECT_NE(error.find(c.where), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(m.Points().empty()) << c.what;
  }
  SwcMorphology m;
  std::string error;
  EXPECT_EQ(m.Read("/nonexistent/tree.swc", error), 1);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(SwcMorphology, RealMorphologyReadsAsOneTree)
{
  SKIP_WITHOUT_SHARED_DATA();
  SwcMorphology m;
  std::string error;
  ASSERT_EQ(m.Read(SHARED_DATA_DIR "/morphologies/1-L2-C4-N1.swc", error), 0) << error;
  EXPECT_EQ(m.Points().size(), 1544u);
  int roots = 0;
  // A real morphology must form a single tree: exactly one point has no parent.
  for (std::size_t i = 0; i < m.Points().size(); ++i)
    roots += m.ParentIndex(i) < 0 ? 1 : 0;
  EXPECT_EQ(roots, 1);
}

TEST(NeuronRasterizer, BallHasTheVolumeOfItsRadius)
{
  NeuronRasterizer raster(64, 64, 64);
  // The expected volume uses radius 10.2, so the test treats 0.36 as the length of one voxel.
  const double r = 10.2 * 0.36;
  raster.AddBall({VoxelCentre(32), VoxelCentre(32), VoxelCentre(32)}, r);
  const double expected = 4.0 / 3.0 * M_PI * std::pow(10.2, 3); // in voxels
  EXPECT_NEAR(static_cast<double>(raster.ForegroundCount()), expected, 0.03 * expected);
  EXPECT_EQ(raster.Image()->GetPixel({{32, 32, 32}}), 255u);
  // Voxel 42 is 10 voxels from the centre and lies inside; voxel 43 is 11 away and lies outside
  // radius 10.2.
  EXPECT_EQ(raster.Image()->GetPixel({{32, 32, 42}}), 255u);
  EXPECT_EQ(raster.Image()->GetPixel({{32, 32, 43}}), 0u);
}

TEST(NeuronRasterizer, TubeIsClippedToTheStackAndHasRoundCaps)
{
  NeuronRasterizer raster(40, 20, 20);
  // From outside the stack on the left to voxel 30 along x, radius 2.2 voxels.
  raster.AddTube({-5.0, VoxelCentre(10), VoxelCentre(10)}, 2.2 * 0.36,
                 {VoxelCentre(30), VoxelCentre(10), VoxelCentre(10)}, 2.2 * 0.36);
  EXPECT_EQ(raster.Image()->GetPixel({{0, 10, 10}}), 255u);
  // The tube ends at 30 with radius 2.2, so voxel 32 (2 away) is inside the round cap and 33 (3
  // away) is not.
  EXPECT_EQ(raster.Image()->GetPixel({{32, 10, 10}}), 255u); // cap
  EXPECT_EQ(raster.Image()->GetPixel({{33, 10, 10}}), 0u);
  // The distance to the end centre is the square root of 5, about 2.24, just beyond 2.2.
  EXPECT_EQ(raster.Image()->GetPixel({{31, 12, 10}}), 0u); // beside the cap
  EXPECT_EQ(raster.Image()->GetPixel({{20, 12, 10}}), 255u);
  EXPECT_EQ(raster.Image()->GetPixel({{20, 13, 10}}), 0u);
}

TEST(NeuronRasterizer, ThinNeuritesAreDrawnAtTheMinimalRadius)
{
  SwcMorphology tree;
  const int soma = tree.Add(1, VoxelCentre(10), VoxelCentre(10), VoxelCentre(10), 3 * 0.36, -1);
  // Radius 0.01 is raised to the minimal 1.5: at x 25, the voxel 1 off the axis is drawn and the
  // one 2 off is not.
  tree.Add(3, VoxelCentre(30), VoxelCentre(10), VoxelCentre(10), 0.01, soma);
  // Type 2 is not in the drawn set {1, 3, 4}.
  tree.Add(2, VoxelCentre(10), VoxelCentre(30), VoxelCentre(10), 1.0, soma); // axon: not drawn
  NeuronRasterizer raster(40, 40, 20);
  raster.AddMorphology(tree, {1, 3, 4}, 1.5);
  EXPECT_EQ(raster.Image()->GetPixel({{25, 11, 10}}), 255u);
  EXPECT_EQ(raster.Image()->GetPixel({{25, 12, 10}}), 0u);
  EXPECT_EQ(raster.Image()->GetPixel({{10, 25, 10}}), 0u);
}

TEST(StackFit, MorphologyLandsInsideWithItsMargin)
{
  SwcMorphology tree;
  const int soma = tree.Add(1, -10.0, 5.0, 100.0, 2.0, -1);
  tree.Add(3, 10.0, 5.0, 90.0, 1.0, soma);
  tree.Add(2, -500.0, 5.0, 90.0, 1.0, soma); // not fitted
  // Spacing 0.5 with a margin of 4 voxels. x spans -12 to 11, i.e. 23 micrometres or 46 voxels. y
  // spans 3 to 7 (8 voxels). z spans 89 to 102 (26 voxels). Each axis gains 8 margin voxels.
  const auto size = FitIntoStack(tree, {1, 3, 4}, 0.5, 4);
  // After fitting, the soma's left edge and the dendrite's lowest edge sit 2 micrometres, i.e. 4
  // voxels, from the stack's edge.
  EXPECT_DOUBLE_EQ(tree.Points()[0].x - 2.0, 4 * 0.5);
  EXPECT_DOUBLE_EQ(tree.Points()[1].z - 1.0, 4 * 0.5);
  EXPECT_EQ(size[0], 46 + 8); // 23 micrometres wide
  EXPECT_EQ(size[1], 8 + 8);
  EXPECT_EQ(size[2], 26 + 8);
}

TEST(StackWriter, StackReadsBackPageByPageWithTheSameVoxels)
{
  ScratchFolder dir;
  NeuronRasterizer raster(30, 20, 7);
  raster.AddBall({VoxelCentre(5), VoxelCentre(5), VoxelCentre(1)}, 1.0);
  raster.Image()->SetPixel({{29, 19, 6}}, 1000); // written as 255
  raster.Image()->SetPixel({{0, 19, 6}}, 77);
  std::string error;
  ASSERT_EQ(WriteStackAsTiff(raster.Image(), dir / "s.tif", error), 0) << error;
  // Reading the file back through ITK checks the sizes as well as voxels on the last page, in both
  // far corners, and in and beyond the ball.
  const auto back = ReadStack(dir / "s.tif");
  const auto size = back->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(size[0], 30u);
  EXPECT_EQ(size[1], 20u);
  EXPECT_EQ(size[2], 7u);
  EXPECT_EQ(back->GetPixel({{29, 19, 6}}), 255u);
  EXPECT_EQ(back->GetPixel({{0, 19, 6}}), 77u);
  EXPECT_EQ(back->GetPixel({{5, 5, 1}}), 255u);
  EXPECT_EQ(back->GetPixel({{5, 5, 5}}), 0u);
}

TEST(StackWriter, UnwritablePathIsReported)
{
  NeuronRasterizer raster(4, 4, 4);
  std::string error;
  EXPECT_EQ(WriteStackAsTiff(raster.Image(), "/nonexistent/dir/s.tif", error), 1);
  EXPECT_FALSE(error.empty());
}

TEST(MakeSampleStack, WritesTheSampleNeuronAndPrintsItsCellBody)
{
  ScratchFolder dir;
  // MakeSampleStack is expected to print the cell body's voxel, write a 160 x 160 x 60 stack with
  // that voxel in the foreground, and, with no arguments, exit 2 with a usage message.
  const ProcessResult run =
      RunProgram({MAKE_SAMPLE_STACK_PATH, dir / "sample.tif"}, "", dir.Path(), 60);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "80 80 30\n");
  const auto stack = ReadStack(dir / "sample.tif");
  const auto size = stack->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(size[0], 160u);
  EXPECT_EQ(size[1], 160u);
  EXPECT_EQ(size[2], 60u);
  EXPECT_EQ(stack->GetPixel({{80, 80, 30}}), 255u);
  EXPECT_EQ(stack->GetPixel({{5, 5, 5}}), 0u);

  const ProcessResult usage = RunProgram({MAKE_SAMPLE_STACK_PATH}, "", dir.Path(), 60);
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage"), std::string::npos);
}
} // namespace
