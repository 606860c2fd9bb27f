#ifndef TESTS_TRACER_SPINDLOWRUN_H
#define TESTS_TRACER_SPINDLOWRUN_H

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileContents.h"
#include "ScratchFolder.h"
#include "tracer/sample/SwcMorphology.h"

// The answers of one dialogue pass, one per line, ended by the answer to
// "(A) ccept , (C)hange , (E) xit ?".
std::string DialoguePass(const std::string& input, int x, int y, int z, const std::string& hoc,
                         const std::string& answer = "A");

ProcessResult RunSpindlow(const std::string& dialogue, const std::filesystem::path& workDir,
                          int timeoutSeconds = 300, const FileSizeLimit& limit = {});

// Rasterizes the tree's types 1, 3 and 4 (radii at least minRadiusInVoxels)
// into a binary stack of the given size at 0.36 micrometres and writes it;
// returns the voxel of the tree's first point (its cell body).
std::array<int, 3> WriteTreeStack(const SwcMorphology& tree, const std::array<int, 3>& size,
                                  const std::filesystem::path& path,
                                  double minRadiusInVoxels = 1.5);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

#endif
