/*
 * Checks the HOC fixtures against NEURON itself, with nrniv loading each valid run's files through
 * a generated driver. For the Spindlow cell, nrniv also reports the largest point distance from
 * the cell body's first point, the section count and the child counts of Cellbody and Dendrite7.
 * These must match what CellLoader builds from the same file. Both tests skip when NRNIV_PATH is
 * empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hocloader/CellLoader.h"
#include "tests/hocloader/HocFixtures.h"

using hocfixtures::WriteHoc;

namespace {

// Runs nrniv on a driver that loads the files in order and then runs the
// extra HOC statements; returns everything it printed, errors included.
std::string RunNeuron(ScratchFolder& dir, const std::vector<std::string>& files, const std::string& extra)
{
  std::string driver;
  // load_file's result is printed after "LOADED " so each successful load can be counted in the
  // output.
  for (const std::string& f : files)
    driver += "r = load_file(\"" + f + "\")\nprint \"LOADED \", r\n";
  // quit() ends the nrniv run once the driver's statements are done.
  driver += extra + "quit()\n";
  std::string driverPath = WriteHoc(dir, driver, "driver.hoc");
  std::string command = std::string(NRNIV_PATH) + " -nobanner " + driverPath + " 2>&1";
  std::string output;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), p) != nullptr)
      output += buffer;
    pclose(p);
  }
  return output;
}

int CountOf(const std::string& text, const std::string& word)
{
  int n = 0;
  // Searching again from at + 1 counts overlapping occurrences too.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

}  // namespace

TEST(NeuronAgreementTest, EveryValidFixtureLoadsInNeuron)
{
  if (std::string(NRNIV_PATH).empty())
    GTEST_SKIP() << "nrniv not found";
  for (const std::vector<std::string>& run : hocfixtures::ValidRuns()) {
    ScratchFolder dir;
    std::vector<std::string> files;
    for (const std::string& text : run)
      files.push_back(WriteHoc(dir, text));
    std::string output = RunNeuron(dir, files, "");
    SCOPED_TRACE(run.front());
    // Each file must print LOADED 1, and any "nrniv:" text is taken as an error report.
    EXPECT_EQ(CountOf(output, "LOADED 1"), static_cast<int>(files.size())) << output;
    EXPECT_EQ(output.find("nrniv:"), std::string::npos) << output;
  }
}

TEST(NeuronAgreementTest, NeuronSeesTheSameTreeAndLargestDistanceAsTheLoader)
{
  if (std::string(NRNIV_PATH).empty())
    GTEST_SKIP() << "nrniv not found";
  ScratchFolder dir;
  std::string file = WriteHoc(dir, hocfixtures::SpindlowCell());
  // The driver measures from Cellbody's point 0 over every point of every section, the same span
  // MaximumDistanceFromCellbody covers from the cell body position.
  std::string output = RunNeuron(
    dir, {file},
    "objref sr\n"
    "Cellbody { x0 = x3d(0)  y0 = y3d(0)  z0 = z3d(0) }\n"
    "m = 0\n"
    "forall for i = 0, n3d() - 1 {\n"
    "  dist = sqrt((x3d(i) - x0)^2 + (y3d(i) - y0)^2 + (z3d(i) - z0)^2)\n"
    "  if (dist > m) { m = dist }\n"
    "}\n"
    "printf(\"MAXDIST %.6f\\n\", m)\n"
    "nsec = 0\n"
    "forall { nsec += 1 }\n"
    "printf(\"SECTIONS %d\\n\", nsec)\n"
    "Cellbody { sr = new SectionRef() }\n"
    "printf(\"BODYCHILDREN %d\\n\", sr.nchild)\n"
    "Dendrite7 { sr = new SectionRef() }\n"
    "printf(\"BRANCHCHILDREN %d\\n\", sr.nchild)\n");
  ASSERT_NE(output.find("LOADED 1"), std::string::npos) << output;

  double neuronDistance = -1.0;
  int sections = -1, bodyChildren = -1, branchChildren = -1;
  std::sscanf(output.c_str() + output.find("MAXDIST"), "MAXDIST %lf", &neuronDistance);
  std::sscanf(output.c_str() + output.find("SECTIONS"), "SECTIONS %d", &sections);
  std::sscanf(output.c_str() + output.find("BODYCHILDREN"), "BODYCHILDREN %d", &bodyChildren);
  std::sscanf(output.c_str() + output.find("BRANCHCHILDREN"), "BRANCHCHILDREN %d", &branchChildren);

  CellLoader loader;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loader.LoadHocFile(file.c_str()), 0);
  ::testing::internal::GetCapturedStdout();

  // NEURON keeps its 3-D points in single precision, as the loader sums.
  EXPECT_NEAR(loader.MaximumDistanceFromCellbody(), neuronDistance, 1e-4) << output;
  EXPECT_EQ(static_cast<int>(loader.structures.size()), sections);
  // The cell body's link lists its children, which SectionRef.nchild counts on the NEURON side.
  EXPECT_EQ(static_cast<int>(loader.links.front()->distalStructures.size()), bodyChildren);
  EXPECT_EQ(static_cast<int>(loader.SearchStructureByName("Dendrite7")->distalLink->distalStructures.size()),
            branchChildren);
}
