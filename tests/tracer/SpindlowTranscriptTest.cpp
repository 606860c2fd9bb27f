// One whole successful Spindlow run on the sample neuron, every line of its
// standard output against a reviewed transcript: the dialogue, the image
// report, the dumps of the finest list and of the body compartment, the
// steps of the reconstruction and the closing lines.
#include <gtest/gtest.h>

#include <vector>

#include "HocMorphology.h"
#include "NeuronCheck.h"
#include "SpindlowRun.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
TEST(SpindlowTranscript, SampleNeuronRunPrintsExactlyTheReviewedTranscript)
{
  ScratchFolder dir;
  const auto body = WriteTreeStack(SampleNeuron(), SampleStackSize, dir / "sample.tif",
                                   SampleMinRadiusInVoxels);
  ASSERT_EQ(body, (std::array<int, 3>{80, 80, 30}));
  const ProcessResult run =
      RunSpindlow(DialoguePass("sample.tif", body[0], body[1], body[2], "out.hoc"), dir.Path());
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> expected = Lines(FileText(SPINDLOW_GOLDEN_DIR "/sample-neuron-run.txt"));
  const std::vector<std::string> actual = Lines(run.out);
  ASSERT_FALSE(expected.empty()) << "transcript missing: " SPINDLOW_GOLDEN_DIR;
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(run.out.back(), '\n');
  HocMorphology hoc;
  std::string error;
  ASSERT_EQ(hoc.Read(dir / "out.hoc", error), 0) << error;
  ExpectNeuronAcceptsMorphology(CheckInNeuron(dir / "out.hoc", dir.Path()),
                                static_cast<int>(hoc.Sections().size()));
}
} // namespace
