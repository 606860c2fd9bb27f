// Spindlow on real data: a reconstructed neuron drawn into a stack, and a
// confocal stack after thresholding.
#include <gtest/gtest.h>
#include <iostream>

#include <itkImageFileReader.h>

#include "SharedData.h"
#include "HocMorphology.h"
#include "NeuronCheck.h"
#include "RoundTrip.h"
#include "SpindlowRun.h"
#include "TreeMeasures.h"
#include "tracer/sample/NeuronRasterizer.h"
#include "tracer/sample/StackFit.h"
#include "tracer/sample/StackWriter.h"

namespace
{
// Runs Spindlow in the scratch folder with the dialogue answers naming the stack and the cell body
// voxel, then checks that the run exited with status 0 and that out.hoc reads back, loads in
// NEURON and is rebuilt by the loader. EXPECT rather than ASSERT lets a failed run still reach the
// summary of whatever out.hoc holds.
TreeSummary TraceAndCheck(const ScratchFolder& dir, const std::string& stack,
                          const std::array<int, 3>& body, HocMorphology& hoc)
{
  const ProcessResult run =
      RunSpindlow(DialoguePass(stack, body[0], body[1], body[2], "out.hoc"), dir.Path(), 1500);
  EXPECT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "");
  // Only the last 3000 characters of a long output are shown: for 5000 characters, printing starts
  // at character 2000.
  EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0)
                           << run.err;
  std::string error;
  EXPECT_EQ(hoc.Read(dir / "out.hoc", error), 0) << error;
  const NeuronReport neuron = CheckInNeuron(dir / "out.hoc", dir.Path());
  ExpectNeuronAcceptsMorphology(neuron, static_cast<int>(hoc.Sections().size()));
  ExpectLoaderRebuildsMorphology(dir / "out.hoc", hoc, neuron);
  return SummarizeTracedTree(hoc);
}

TEST(SpindlowRealData, RasterizedReconstructionTracesToAboutItsTerminationsAndLength)
{
  SKIP_WITHOUT_SHARED_DATA();
  SwcMorphology tree;
  std::string error;
  ASSERT_EQ(tree.Read(SHARED_DATA_DIR "/morphologies/1-L2-C4-N1.swc", error), 0) << error;
  const auto size = FitIntoStack(tree, {1, 3, 4}, 0.36, 10);
  ScratchFolder dir;
  // The voxel returned here is the cell body the dialogue points the tracer at.
  const auto body = WriteTreeStack(tree, size, dir / "cell.tif");
  std::cout << "stack " << size[0] << " x " << size[1] << " x " << size[2] << ", cell body at "
            << body[0] << " " << body[1] << " " << body[2] << std::endl;

  HocMorphology hoc;
  const TreeSummary traced = TraceAndCheck(dir, "cell.tif", body, hoc);
  // Tips within 20 um of the soma are not terminations for the tracer.
  const TreeSummary known = SummarizeKnownTree(tree, {3, 4}, 20.0);
  std::cout << "known: " << known.terminations << " terminations, " << known.branchPoints
            << " branch points, " << known.totalLength << " um; traced: " << traced.terminations
            << ", " << traced.branchPoints << ", " << traced.totalLength << " um" << std::endl;
  // Touching dendrites merge and twigs shorter than 5 um are dropped, so the
  // counts agree only roughly.
  EXPECT_NEAR(traced.terminations, known.terminations, 0.2 * known.terminations);
  // The tolerance scales with the known count: 40 known branch points accept 28 to 52 traced.
  EXPECT_NEAR(traced.branchPoints, known.branchPoints, 0.3 * known.branchPoints);
  // Length is held tighter than the counts, since merged dendrites and dropped twigs change it
  // less.
  EXPECT_NEAR(traced.totalLength, known.totalLength, 0.15 * known.totalLength);
}

TEST(SpindlowRealData, ThresholdedConfocalStackTracesToAPlausibleTree)
{
  SKIP_WITHOUT_SHARED_DATA();
  using ImageType = itk::Image<unsigned int, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(SHARED_DATA_DIR "/stacks/confocal-neuron-409x415x119.tif");
  ASSERT_NO_THROW(reader->Update());
  ImageType::Pointer image = reader->GetOutput();
  const auto size = image->GetLargestPossibleRegion().GetSize();
  ASSERT_EQ(size[0], 409u);
  ASSERT_EQ(size[1], 415u);
  ASSERT_EQ(size[2], 119u);
  // Binarizes in place in the reader's own buffer: any non-zero voxel becomes 255 and zero stays
  // 0, so the written stack holds only those two values.
  unsigned int* v = image->GetBufferPointer();
  for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
    v[i] = v[i] != 0 ? 255u : 0u;
  ScratchFolder dir;
  std::string error;
  ASSERT_EQ(WriteStackAsTiff(image, dir / "confocal.tif", error), 0) << error;

  HocMorphology hoc;
  // The cell body voxel is given by hand for this stack.
  const TreeSummary traced = TraceAndCheck(dir, "confocal.tif", {168, 122, 10}, hoc);
  std::cout << "traced: " << hoc.Sections().size() << " sections, " << traced.terminations
            << " terminations, " << traced.branchPoints << " branch points, "
            << traced.totalLength << " um" << std::endl;
  // Only lower bounds are checked, as there is no known tree to compare with.
  EXPECT_GE(hoc.Sections().size(), 5u);
  EXPECT_GE(traced.terminations, 3);
  // The stack is 147 x 149 x 43 um: the tree lies inside it.
  EXPECT_GT(traced.totalLength, 100.0);
  for (const TipPoint& tip : traced.tips)
  {
    // Tip positions are in micrometres, so each bound is the voxel count times 0.36: 409 x 0.36 =
    // 147.24, the 147 um of the comment above.
    EXPECT_LE(tip.position[0], 409 * 0.36);
    EXPECT_LE(tip.position[1], 415 * 0.36);
    EXPECT_LE(tip.position[2], 119 * 0.36);
  }
}
} // namespace
