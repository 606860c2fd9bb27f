/*
 * Runs NEURON's nrniv on a HOC file with a check script and turns what it prints into a
 * NeuronReport, then tests that report against the shape of a tracer morphology. CheckInNeuron
 * must run first: ExpectNeuronAcceptsMorphology only reads the fields it fills. The script talks
 * back through keyword lines on standard output, and NEURON's own complaints are gathered from
 * standard error.
 */
#include "NeuronCheck.h"

#include <gtest/gtest.h>
#include <sstream>

#include "ChildProcess.h"

NeuronReport CheckInNeuron(const std::filesystem::path& hocFile,
                           const std::filesystem::path& workDir)
{
  NeuronReport report;
  // Two -c statements define the string hocfile as the file's absolute path before the check
  // script runs, so the script finds the file whatever workDir is.
  const ProcessResult run = RunProgram(
      {NRNIV_PATH, "-nobanner", "-c", "strdef hocfile", "-c",
       "hocfile=\"" + std::filesystem::absolute(hocFile).string() + "\"", CHECK_MORPHOLOGY_HOC},
      "", workDir, 120);
  report.ran = run.exited;
  report.out = run.out;
  report.err = run.err;

  // nrniv exits with 0 even after an error in a loaded file; its errors
  // come as lines starting "nrniv:" on standard error.
  std::istringstream err(run.err);
  std::string line;
  while (std::getline(err, line))
    if (line.find("nrniv:") != std::string::npos || line.find("rror") != std::string::npos)
      report.errors.push_back(line);

  std::istringstream out(run.out);
  // Each stdout line is read as a keyword and its values. Lines with unknown keywords are skipped,
  // and fields with no matching line keep their defaults.
  while (std::getline(out, line))
  {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "LOADED")
    {
      int ok = 0;
      words >> ok;
      // Any value other than 1, or a missing one, leaves loaded false.
      report.loaded = ok == 1;
    }
    else if (key == "SECTIONS")
      words >> report.sections;
    else if (key == "ROOT")
    {
      std::string name;
      words >> name;
      report.roots.push_back(name);
    }
    else if (key == "CHILD")
    {
      NeuronReport::Child c;
      // The fields come in this order: child name, parent name, the point on the parent where it
      // joins, the child's end, and the gap between them.
      words >> c.name >> c.parent >> c.where >> c.end >> c.gap;
      report.children.push_back(c);
    }
    else if (key == "MAXDIST")
      words >> report.maxDistanceFromCellbody;
    else if (key == "BADDIAM")
      report.badDiameters.push_back(line);
    else if (key == "CHECK_DONE")
      report.completed = true;
  }
  return report;
}

void ExpectNeuronAcceptsMorphology(const NeuronReport& report, int expectedSections)
{
  // This is an assert because every later check means nothing if nrniv never exited.
  ASSERT_TRUE(report.ran) << "nrniv did not run";
  EXPECT_TRUE(report.loaded) << report.err;
  EXPECT_TRUE(report.completed) << report.out << report.err;
  EXPECT_TRUE(report.errors.empty()) << report.err;
  EXPECT_EQ(report.sections, expectedSections);
  ASSERT_EQ(report.roots.size(), 1u) << report.out;
  EXPECT_EQ(report.roots.front(), "Cellbody");
  // With a single root, a tree of n sections has n - 1 joined children.
  EXPECT_EQ(static_cast<int>(report.children.size()), expectedSections - 1);
  for (const auto& c : report.children)
  {
    EXPECT_EQ(c.where, 1.0) << c.name << " joins " << c.parent << " away from its end";
    EXPECT_EQ(c.end, 0.0) << c.name << " is joined by its far end";
    EXPECT_LT(c.gap, 1e-3) << c.name << " does not start at the last point of " << c.parent;
  }
  EXPECT_TRUE(report.badDiameters.empty())
      << report.badDiameters.size() << " points without positive diameter, first: "
      << (report.badDiameters.empty() ? "" : report.badDiameters.front());
}
