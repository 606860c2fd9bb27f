#ifndef TESTS_COMMANDLINETOOLS_DORVANERUN_H
#define TESTS_COMMANDLINETOOLS_DORVANERUN_H

#include <string>
#include <vector>

#include "ChildProcess.h"

// Runs the built Dorvane with the given arguments in dir. threads > 0 sets
// OMP_NUM_THREADS for the run; 0 leaves the runtime its own choice (all
// cores).
ProcessResult RunDorvane(const std::vector<std::string>& args, const std::string& dir,
                         int threads = 2, int timeoutSeconds = 600,
                         const FileSizeLimit& limit = {});

// The line Dorvane starts with when it runs on `threads` threads.
std::string ThreadLine(int threads);

std::vector<std::string> LinesOf(const std::string& text);

// What ReadFromTIFF makes of a stack: its result, size and spacing.
struct StackFacts
{
  int result = -1;
  int size[3] = {0, 0, 0};
  double spacing[3] = {0, 0, 0};
};
StackFacts ReadStackFacts(const std::string& path);

#endif
