#ifndef TESTS_TRACER_NEURONCHECK_H
#define TESTS_TRACER_NEURONCHECK_H

#include <filesystem>
#include <string>
#include <vector>

// What NEURON's nrniv reports after loading a HOC file with
// check_morphology.hoc.
struct NeuronReport
{
  bool ran = false;       // nrniv started and exited
  bool loaded = false;    // load_file returned 1
  bool completed = false; // the check script ran to its end
  std::vector<std::string> errors; // NEURON's error lines on standard error
  int sections = -1;
  std::vector<std::string> roots;
  struct Child
  {
    std::string name, parent;
    double where, end, gap;
  };
  std::vector<Child> children;
  std::vector<std::string> badDiameters;
  // Largest distance of a 3-D point from the cell body's first point; -1
  // when there is no Cellbody section with points.
  double maxDistanceFromCellbody = -1.0;
  std::string out, err;
};

NeuronReport CheckInNeuron(const std::filesystem::path& hocFile,
                           const std::filesystem::path& workDir);

// Expects a clean load of a tracer morphology: no error, one root named
// Cellbody, every child joined with its 0 end at the 1 end of its parent and
// starting at its parent's last point, every diameter positive.
void ExpectNeuronAcceptsMorphology(const NeuronReport& report, int expectedSections);

#endif
