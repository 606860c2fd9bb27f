// Spindlow traces stacks drawn from known trees: the traced tree must mean
// the drawn one (terminations, branch points, length, tip positions), and
// every HOC file must load in NEURON and back through the morphology loader.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <sstream>

#include <itkImageFileWriter.h>
#include <itkTIFFImageIO.h>

#include "HocMorphology.h"
#include "NeuronCheck.h"
#include "RoundTrip.h"
#include "SpindlowRun.h"
#include "TreeMeasures.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/SampleNeuron.h"
#include "tracer/sample/StackWriter.h"

namespace
{
constexpr double Voxel = 0.36;

struct TracedStack
{
  ProcessResult run;
  HocMorphology hoc;
  NeuronReport neuron;
};

// Traces the stack in dir with the given cell body and checks the run ended
// well, NEURON took the file and the morphology loader reads it back.
TracedStack Trace(const ScratchFolder& dir, const std::string& stack,
                  const std::array<int, 3>& body, const std::string& hocName = "out.hoc")
{
  TracedStack t;
  t.run = RunSpindlow(DialoguePass(stack, body[0], body[1], body[2], hocName), dir.Path());
  EXPECT_TRUE(t.run.exited) << "signal " << t.run.signal << (t.run.timedOut ? " (timed out)" : "");
  EXPECT_EQ(t.run.status, 0) << t.run.out << t.run.err;
  std::string error;
  EXPECT_EQ(t.hoc.Read(dir / hocName, error), 0) << error;
  t.neuron = CheckInNeuron(dir / hocName, dir.Path());
  ExpectNeuronAcceptsMorphology(t.neuron, static_cast<int>(t.hoc.Sections().size()));
  ExpectLoaderRebuildsMorphology(dir / hocName, t.hoc, t.neuron);
  return t;
}

// Each known tip has its own traced tip no farther from the tip point than
// its radius plus tolerance (the termination lies on the round cap).
void ExpectTipsMatch(const TreeSummary& known, const TreeSummary& traced, double tolerance)
{
  std::vector<bool> used(traced.tips.size(), false);
  for (const TipPoint& tip : known.tips)
  {
    int best = -1;
    double bestDistance = 1e300;
    for (std::size_t k = 0; k < traced.tips.size(); ++k)
    {
      const double d = Distance(tip.position, traced.tips[k].position);
      if (!used[k] && d < bestDistance)
      {
        best = static_cast<int>(k);
        bestDistance = d;
      }
    }
    ASSERT_GE(best, 0) << "no traced tip left for the tip at " << tip.position[0] << ", "
                       << tip.position[1] << ", " << tip.position[2];
    used[static_cast<std::size_t>(best)] = true;
    EXPECT_LE(bestDistance, tip.radius + tolerance)
        << "tip at " << tip.position[0] << ", " << tip.position[1] << ", " << tip.position[2];
  }
}

void ExpectMeaning(const SwcMorphology& tree, const HocMorphology& hoc, double lengthTolerance)
{
  const TreeSummary known = SummarizeKnownTree(tree, {3, 4}, 20.0);
  const TreeSummary traced = SummarizeTracedTree(hoc);
  EXPECT_EQ(traced.terminations, known.terminations);
  EXPECT_EQ(traced.branchPoints, known.branchPoints);
  EXPECT_EQ(traced.primaryDendrites, known.primaryDendrites);
  EXPECT_NEAR(traced.totalLength, known.totalLength, lengthTolerance * known.totalLength)
      << "known " << known.totalLength << " um";
  std::cout << "terminations " << traced.terminations << ", branch points " << traced.branchPoints
            << ", length " << traced.totalLength << " um (drawn " << known.totalLength << ")"
            << std::endl;
  ExpectTipsMatch(known, traced, 3 * Voxel);
}

// One dendrite of 100 voxels in the given direction from a cell body at
// voxel (20, 20, 20); it ends 36 um from the body, so its tip is kept.
SwcMorphology StraightDendrite(double dx, double dy, double dz, double radiusInVoxels)
{
  SwcMorphology tree;
  const int body = tree.Add(1, VoxelCentre(20), VoxelCentre(20), VoxelCentre(20), 6 * Voxel, -1);
  const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double length = 100.0; // voxels
  AddPointedTip(tree, body,
                {VoxelCentre(20 + length * dx / n), VoxelCentre(20 + length * dy / n),
                 VoxelCentre(20 + length * dz / n)},
                radiusInVoxels * Voxel);
  return tree;
}

TEST(SpindlowTracing, SampleNeuronTracesToItsFiveTerminationsAndTwoBranchPoints)
{
  ScratchFolder dir;
  const SwcMorphology tree = SampleNeuron();
  const auto body = WriteTreeStack(tree, SampleStackSize, dir / "sample.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "sample.tif", body);
  ExpectMeaning(tree, t.hoc, 0.15);
  EXPECT_TRUE(t.run.err.find("Warning: the stack holds values") == std::string::npos) << t.run.err;
}

TEST(SpindlowTracing, StraightDendritesInEveryDirectionGiveOneTermination)
{
  struct Case
  {
    const char* what;
    double dx, dy, dz;
  };
  const Case cases[] = {
      {"along x", 1, 0, 0}, {"along y", 0, 1, 0}, {"along z", 0, 0, 1},
      {"face diagonal", 1, 1, 0}, {"space diagonal", 1, 1, 1}, {"steep", 1, 3, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const SwcMorphology tree = StraightDendrite(c.dx, c.dy, c.dz, 2.5);
    const auto body = WriteTreeStack(tree, {130, 130, 130}, dir / "line.tif",
                                   SampleMinRadiusInVoxels);
    const TracedStack t = Trace(dir, "line.tif", body);
    ExpectMeaning(tree, t.hoc, 0.15);
  }
}

TEST(SpindlowTracingFault, DendritesReachingBeyondAMillimetreAreTracedToTheirTips)
{
  // Distances from the body used to stop at 30000 (3000 voxel steps): a
  // 4000-voxel dendrite was lost, one of 2999 voxels failed the walk.
  for (const int length : {2999, 4000})
  {
    SCOPED_TRACE(length);
    ScratchFolder dir;
    SwcMorphology tree;
    const int body =
        tree.Add(1, VoxelCentre(12), VoxelCentre(12), VoxelCentre(12), 6 * Voxel, -1);
    AddPointedTip(tree, body, {VoxelCentre(12 + length), VoxelCentre(12), VoxelCentre(12)},
                  2.5 * Voxel);
    const auto stackBody = WriteTreeStack(tree, {length + 24, 24, 24}, dir / "long.tif",
                                          SampleMinRadiusInVoxels);
    const TracedStack t = Trace(dir, "long.tif", stackBody);
    EXPECT_EQ(t.run.out.find("not connected"), std::string::npos) << t.run.out;
    ExpectMeaning(tree, t.hoc, 0.02);
  }
}

TEST(SpindlowTracingFault, ZigZagDendriteWhoseSkeletonOutrunsTheOldReachIsTracedToItsTip)
{
  // A dendrite of radius 4 voxels zig-zagging along x in 93 legs of 25 x 18
  // voxels: its tip lay just within the old distance reach (30000) and became
  // a termination, but the thinned skeleton, longer through the bends'
  // middle, left the tip unreached and the walk failed with status 1.
  ScratchFolder dir;
  SwcMorphology tree;
  int last = tree.Add(1, VoxelCentre(12), VoxelCentre(12), VoxelCentre(12), 6 * Voxel, -1);
  const int legs = 93;
  for (int k = 1; k <= legs; ++k)
    last = tree.Add(3, VoxelCentre(12 + 25 * k), VoxelCentre(k % 2 ? 30 : 12), VoxelCentre(12),
                    4 * Voxel, last);
  const auto body = WriteTreeStack(tree, {25 * legs + 30, 45, 25}, dir / "zigzag.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "zigzag.tif", body);
  // Thick bends may leave a short spur; the path follows the zig-zag.
  const TreeSummary known = SummarizeKnownTree(tree, {3, 4}, 20.0);
  const TreeSummary traced = SummarizeTracedTree(t.hoc);
  EXPECT_NEAR(traced.totalLength, known.totalLength, 0.1 * known.totalLength);
  double farthestX = 0.0;
  for (const auto& s : t.hoc.Sections())
    for (const auto& p : s.points)
      farthestX = std::max(farthestX, p[0]);
  EXPECT_NEAR(farthestX, VoxelCentre(12 + 25 * legs), 6 * Voxel);
}

TEST(SpindlowTracing, MirroredSampleNeuronGivesTheMirroredTree)
{
  ScratchFolder dir;
  const SwcMorphology original = SampleNeuron();
  SwcMorphology mirrored;
  for (const SwcPoint& p : original.Points())
    mirrored.Add(p.type, SampleStackSize[0] * Voxel - p.x, p.y, p.z, p.radius, p.parent);
  const auto body = WriteTreeStack(mirrored, SampleStackSize, dir / "mirrored.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "mirrored.tif", body);
  ExpectMeaning(mirrored, t.hoc, 0.15);
}

TEST(SpindlowTracing, BranchesCloseToTheBodyOrShortAreNotTerminations)
{
  // A dendrite ending 12 um from the body and a 2 um twig on a long
  // dendrite: the tracer keeps one termination, at the long dendrite's tip.
  ScratchFolder dir;
  SwcMorphology tree;
  const int body = tree.Add(1, VoxelCentre(60), VoxelCentre(60), VoxelCentre(30), 6 * Voxel, -1);
  AddPointedTip(tree, body, {VoxelCentre(60), VoxelCentre(60 - 33), VoxelCentre(30)}, 2 * Voxel);
  const int mid = tree.Add(3, VoxelCentre(120), VoxelCentre(60), VoxelCentre(30), 2 * Voxel, body);
  AddPointedTip(tree, mid, {VoxelCentre(200), VoxelCentre(60), VoxelCentre(30)}, 2 * Voxel);
  AddPointedTip(tree, mid, {VoxelCentre(120), VoxelCentre(60 + 8), VoxelCentre(30)}, 2 * Voxel);
  const auto stackBody = WriteTreeStack(tree, {220, 120, 60}, dir / "twig.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "twig.tif", stackBody);
  const TreeSummary traced = SummarizeTracedTree(t.hoc);
  EXPECT_EQ(traced.terminations, 1);
  EXPECT_EQ(traced.branchPoints, 0);
  ASSERT_EQ(traced.tips.size(), 1u);
  EXPECT_LE(Distance(traced.tips[0].position,
                     {VoxelCentre(200), VoxelCentre(60), VoxelCentre(30)}),
            3 * Voxel);
}

TEST(SpindlowTracing, FourthNumberOfPt3daddIsTheDiameterNotTheRadius)
{
  ScratchFolder dir;
  const double radius = 4.0 * Voxel;
  const SwcMorphology tree = StraightDendrite(1, 0, 0, 4.0);
  const auto body = WriteTreeStack(tree, {130, 50, 50}, dir / "thick.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "thick.tif", body);
  // The points along the dendrite well away from both ends.
  std::vector<double> fourth;
  for (const HocSection& s : t.hoc.Sections())
    if (!s.parent.empty())
      for (const auto& p : s.points)
        if (p[0] > VoxelCentre(50) && p[0] < VoxelCentre(100))
          fourth.push_back(p[3]);
  ASSERT_GE(fourth.size(), 20u);
  std::nth_element(fourth.begin(), fourth.begin() + fourth.size() / 2, fourth.end());
  const double median = fourth[fourth.size() / 2];
  EXPECT_GT(median, 1.4 * radius) << "looks like a radius";
  EXPECT_LT(median, 2.4 * radius);
}

TEST(SpindlowTracing, HeaderCarriesTheInputNameAsTypedAndTheSettings)
{
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "stacks");
  const auto body = WriteTreeStack(SampleNeuron(), SampleStackSize, dir / "stacks/sample.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "stacks/sample.tif", body);
  std::istringstream file(FileText(dir / "out.hoc"));
  std::vector<std::string> lines;
  for (std::string line; lines.size() < 13 && std::getline(file, line);)
    lines.push_back(line);
  const std::vector<std::string> expected = {
      "/* This hoc file was created using Spindlow */",
      "/* This file is based on data file:stacks/sample.tif */",
      "/* Reconstruction Settings: */",
      "minLengthOfDendriteInQm = 5",
      "minDistanceFromBodyPositionInQm = 20",
      "px=" + std::to_string(body[0]),
      "py=" + std::to_string(body[1]),
      "pz=" + std::to_string(body[2]),
      "dx=0.36",
      "dy=0.36",
      "dz=0.36",
      "/* Morphology */",
      "{create Cellbody}"};
  EXPECT_EQ(lines, expected);
}

TEST(SpindlowTracing, CommentCloserInTheInputNameIsEscapedSoTheHeaderStaysAComment)
{
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "odd*");
  const auto body = WriteTreeStack(SampleNeuron(), SampleStackSize, dir / "odd*/sample.tif",
                                   SampleMinRadiusInVoxels);
  const TracedStack t = Trace(dir, "odd*/sample.tif", body);
  const std::string text = FileText(dir / "out.hoc");
  EXPECT_NE(text.find("/* This file is based on data file:odd*\\/sample.tif */\n"),
            std::string::npos)
      << text.substr(0, 200);
}

TEST(SpindlowTracing, StackWithValuesOtherThan0And255GetsOneWarningAndIsTraced)
{
  ScratchFolder dir;
  const SwcMorphology tree = SampleNeuron();
  NeuronRasterizer raster(SampleStackSize[0], SampleStackSize[1], SampleStackSize[2]);
  raster.AddMorphology(tree, {1, 3, 4}, SampleMinRadiusInVoxels);
  // Grey foreground: every drawn voxel in the lower half of the slices.
  auto image = raster.Image();
  unsigned int* v = image->GetBufferPointer();
  const std::size_t slice = static_cast<std::size_t>(SampleStackSize[0]) * SampleStackSize[1];
  for (std::size_t i = 0; i < slice * SampleStackSize[2] / 2; ++i)
    if (v[i] != 0)
      v[i] = 100;
  std::string error;
  ASSERT_EQ(WriteStackAsTiff(image, dir / "grey.tif", error), 0) << error;
  const SwcPoint& b = tree.Points().front();
  const TracedStack t = Trace(dir, "grey.tif", raster.VoxelOf({b.x, b.y, b.z}));
  int warnings = 0;
  std::istringstream err(t.run.err);
  for (std::string line; std::getline(err, line);)
    warnings += line.find("values other than 0 and 255") != std::string::npos ? 1 : 0;
  EXPECT_EQ(warnings, 1) << t.run.err;
  EXPECT_NE(t.run.out.find("Max PixelValue=255\n"), std::string::npos);
  ExpectMeaning(tree, t.hoc, 0.15);
}

TEST(SpindlowTracing, SixteenBitStackReportsItsLargestValueAndTraces)
{
  ScratchFolder dir;
  const SwcMorphology tree = SampleNeuron();
  NeuronRasterizer raster(SampleStackSize[0], SampleStackSize[1], SampleStackSize[2]);
  raster.AddMorphology(tree, {1, 3, 4}, SampleMinRadiusInVoxels);
  using WordImage = itk::Image<unsigned short, 3>;
  auto words = WordImage::New();
  words->SetRegions(raster.Image()->GetLargestPossibleRegion());
  words->Allocate();
  const unsigned int* in = raster.Image()->GetBufferPointer();
  unsigned short* out = words->GetBufferPointer();
  const std::size_t count = words->GetLargestPossibleRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < count; ++i)
    out[i] = in[i] != 0 ? 1000 : 0;
  auto writer = itk::ImageFileWriter<WordImage>::New();
  writer->SetImageIO(itk::TIFFImageIO::New());
  writer->SetInput(words);
  writer->SetFileName(dir / "words.tif");
  ASSERT_NO_THROW(writer->Update());
  const SwcPoint& b = tree.Points().front();
  const TracedStack t = Trace(dir, "words.tif", raster.VoxelOf({b.x, b.y, b.z}));
  EXPECT_NE(t.run.out.find("Max PixelValue=1000\n"), std::string::npos) << t.run.out;
  ExpectMeaning(tree, t.hoc, 0.15);
}

// The stack as a mask of the given voxel type (ITK's TIFF writer): 0 and
// `foreground`, compressed with ITK's compressor of that name if one is given.
template <class Pixel>
void WriteMask(const itk::Image<unsigned int, 3>* binary, const std::string& path,
               Pixel foreground = 1, const char* compressor = nullptr)
{
  using MaskType = itk::Image<Pixel, 3>;
  auto mask = MaskType::New();
  mask->SetRegions(binary->GetLargestPossibleRegion());
  mask->Allocate();
  const std::size_t n = binary->GetLargestPossibleRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < n; ++i)
    mask->GetBufferPointer()[i] = binary->GetBufferPointer()[i] != 0 ? foreground : Pixel(0);
  auto writer = itk::ImageFileWriter<MaskType>::New();
  auto io = itk::TIFFImageIO::New();
  if (compressor != nullptr)
  {
    io->SetCompressor(compressor);
    writer->UseCompressionOn();
  }
  writer->SetImageIO(io);
  writer->SetFileName(path);
  writer->SetInput(mask);
  writer->Update();
}

std::string MorphologyPart(const std::string& hocText)
{
  const auto at = hocText.find("/* Morphology */");
  return at == std::string::npos ? "" : hocText.substr(at);
}

// A straight dendrite traced from its binary 0/255 stack: what every mask of
// the same voxels must give.
class SpindlowMask : public ::testing::Test
{
protected:
  void SetUp() override
  {
    raster.AddMorphology(tree, {1, 3, 4}, SampleMinRadiusInVoxels);
    std::string error;
    ASSERT_EQ(WriteStackAsTiff(raster.Image(), dir / "binary.tif", error), 0) << error;
    const SwcPoint& b = tree.Points().front();
    body = raster.VoxelOf({b.x, b.y, b.z});
    binary = Trace(dir, "binary.tif", body, "binary.hoc");
    expected = MorphologyPart(FileText(dir / "binary.hoc"));
    ASSERT_NE(expected, "");
  }

  ScratchFolder dir;
  const SwcMorphology tree = StraightDendrite(1, 0, 0, 4.0);
  NeuronRasterizer raster{130, 50, 50};
  std::array<int, 3> body{};
  TracedStack binary;
  std::string expected;
};

TEST_F(SpindlowMask, ZeroOneMasksTraceAsTheBinaryStackInsteadOfGivingDiametersOfZero)
{
  WriteMask<unsigned short>(raster.Image(), dir / "mask16.tif");
  WriteMask<float>(raster.Image(), dir / "maskfloat.tif");
  EXPECT_EQ(binary.run.err.find("Warning"), std::string::npos) << "a 0/255 stack needs none";
  for (const char* mask : {"mask16.tif", "maskfloat.tif"})
  {
    SCOPED_TRACE(mask);
    const TracedStack t = Trace(dir, mask, body, "mask.hoc");
    // The image report shows the file's values; the warning says what is traced.
    EXPECT_NE(t.run.out.find("Max PixelValue=1\n"), std::string::npos) << t.run.out;
    EXPECT_EQ(t.run.err.substr(0, t.run.err.find('\n') + 1),
              "Warning: the stack holds values other than 0 and 255; every non-zero voxel is "
              "traced as foreground 255, for the compartments and for the radii.\n");
    EXPECT_EQ(t.run.err.find("Warning", 1), std::string::npos) << "one warning line";
    EXPECT_EQ(MorphologyPart(FileText(dir / "mask.hoc")), expected);
  }
}

TEST_F(SpindlowMask, FloatMasksOfAnyNonZeroForegroundTraceAsTheBinaryStackFaultMended)
{
  // The image reader cast float voxels to unsigned int: a fraction, a value
  // beyond the unsigned range or infinity became 0, and such a mask gave the
  // cell body alone with status 0.
  struct Case
  {
    float foreground;
    const char* report;
  };
  const Case cases[] = {
      {0.5f, "Max PixelValue=1\n"},
      {1e30f, "Max PixelValue=4294967295\n"},
      {std::numeric_limits<float>::infinity(), "Max PixelValue=4294967295\n"},
      {-2.0f, "Max PixelValue=2\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.foreground);
    WriteMask<float>(raster.Image(), dir / "mask.tif", c.foreground);
    const TracedStack t = Trace(dir, "mask.tif", body, "mask.hoc");
    EXPECT_NE(t.run.out.find(c.report), std::string::npos) << t.run.out;
    EXPECT_EQ(MorphologyPart(FileText(dir / "mask.hoc")), expected);
  }
}

TEST_F(SpindlowMask, CompressedStacksTraceAsTheUncompressedOne)
{
  // The structure check decodes a row of every compressed page with the
  // system's libtiff; what ITK's own libtiff wrote must pass it. (ITK writes
  // PackBits when asked for LZW.) The HOC files equal the binary stack's,
  // which NEURON has taken.
  struct Case
  {
    const char* compressor;
    bool wide;
  };
  const Case cases[] = {{"Deflate", false}, {"PackBits", false}, {"Deflate", true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.compressor) + (c.wide ? ", 16-bit" : ", 8-bit"));
    if (c.wide)
      WriteMask<unsigned short>(raster.Image(), dir / "packed.tif", 1000, c.compressor);
    else
      WriteMask<unsigned char>(raster.Image(), dir / "packed.tif", 255, c.compressor);
    const ProcessResult run =
        RunSpindlow(DialoguePass("packed.tif", body[0], body[1], body[2], "packed.hoc"), dir.Path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(MorphologyPart(FileText(dir / "packed.hoc")), expected);
  }
}
} // namespace

// A single-page TIFF is a stack of one slice: a flat cell with one dendrite
// in the plane traces to the cell body and that dendrite.
TEST(SpindlowTracing, SinglePageTiffIsAStackOfOneSlice)
{
  ScratchFolder dir;
  using PlaneType = itk::Image<unsigned char, 2>;
  auto plane = PlaneType::New();
  PlaneType::RegionType region;
  region.SetSize({{110, 70}});
  plane->SetRegions(region);
  plane->Allocate(true);
  // A dendrite 3 pixels wide from the cell body at (30, 35) to x = 95,
  // 65 voxels = 23.4 micrometres long, pointed at its tip.
  for (int x = 30; x <= 95; ++x)
  {
    const int half = x < 92 ? 1 : 0;
    for (int y = 35 - half; y <= 35 + half; ++y)
      plane->SetPixel({{x, y}}, 255);
  }
  auto writer = itk::ImageFileWriter<PlaneType>::New();
  writer->SetImageIO(itk::TIFFImageIO::New());
  writer->SetInput(plane);
  writer->SetFileName(dir / "plane.tif");
  ASSERT_NO_THROW(writer->Update());

  const TracedStack t = Trace(dir, "plane.tif", {30, 35, 0});
  EXPECT_NE(t.run.out.find("Data Imgae Size:110,70,1"), std::string::npos) << t.run.out;
  const auto& sections = t.hoc.Sections();
  ASSERT_GE(sections.size(), 2u);
  // The traced dendrite reaches the drawn tip.
  double farthestX = 0.0;
  for (const auto& s : sections)
    for (const auto& p : s.points)
      farthestX = std::max(farthestX, p[0]);
  EXPECT_NEAR(farthestX, 95.5 * Voxel, 3 * Voxel);
  // Every point lies in the one plane z = 0 (the centre of a voxel of that
  // slice is at 0.18 micrometres).
  for (const auto& s : sections)
    for (std::size_t i = 0; i < s.points.size(); ++i)
      EXPECT_NEAR(s.points[i][2], s.name == "Cellbody" && i == 0 ? 0.0 : 0.18, 1e-9) << s.name;
}

// Stacks one voxel wide on two axes hold nothing but a line of voxels: the
// cell body's fill cannot widen it, so the trace is known to the voxel.
TEST(SpindlowTracing, StacksOneVoxelWideTraceTheirLineToTheVoxel)
{
  struct Case
  {
    const char* what;
    int size[3];
    int body[3];
    std::size_t sections;
    int terminations;
    double lengthInVoxels;
  };
  const Case cases[] = {
      {"line along x, body at its start", {100, 1, 1}, {0, 0, 0}, 3, 1, 99},
      {"line along y, body at its start", {1, 100, 1}, {0, 0, 0}, 3, 1, 99},
      {"line along z, body at its start", {1, 1, 100}, {0, 0, 0}, 3, 1, 99},
      {"line along x, body at its far end", {100, 1, 1}, {99, 0, 0}, 3, 1, 99},
      {"line along z, body in its middle", {1, 1, 150}, {0, 0, 75}, 5, 2, 149},
      // The tip lies 55 voxels = 19.8 um from the body: too close to count.
      {"line too short for a termination", {1, 56, 1}, {0, 0, 0}, 1, 0, 0},
      {"a single voxel", {1, 1, 1}, {0, 0, 0}, 1, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    using ImageType = itk::Image<unsigned char, 3>;
    auto image = ImageType::New();
    ImageType::RegionType region;
    region.SetSize({{static_cast<itk::SizeValueType>(c.size[0]),
                     static_cast<itk::SizeValueType>(c.size[1]),
                     static_cast<itk::SizeValueType>(c.size[2])}});
    image->SetRegions(region);
    image->Allocate();
    image->FillBuffer(255);
    std::string error;
    ASSERT_EQ(WriteStackAsTiff(image.GetPointer(), dir / "line.tif", error), 0)
        << error;

    const TracedStack t = Trace(dir, "line.tif", {c.body[0], c.body[1], c.body[2]});
    std::ostringstream size;
    size << "Data Imgae Size:" << c.size[0] << "," << c.size[1] << "," << c.size[2];
    EXPECT_NE(t.run.out.find(size.str()), std::string::npos) << t.run.out;
    ASSERT_EQ(t.hoc.Sections().size(), c.sections);
    const TreeSummary traced = SummarizeTracedTree(t.hoc);
    EXPECT_EQ(traced.terminations, c.terminations);
    EXPECT_EQ(traced.branchPoints, 0);
    EXPECT_NEAR(traced.totalLength, c.lengthInVoxels * Voxel, 1e-3);
    // Every tip is the centre of an end voxel of the line.
    for (const TipPoint& tip : traced.tips)
    {
      const Point3 first = {0.5 * Voxel, 0.5 * Voxel, 0.5 * Voxel};
      const Point3 last = {(c.size[0] - 0.5) * Voxel, (c.size[1] - 0.5) * Voxel,
                           (c.size[2] - 0.5) * Voxel};
      EXPECT_LT(std::min(Distance(tip.position, first), Distance(tip.position, last)), 1e-3)
          << tip.position[0] << ", " << tip.position[1] << ", " << tip.position[2];
    }
  }
}
