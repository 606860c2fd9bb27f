/*
 * Helpers for tests that start the built Dorvane as a child process and inspect what it leaves
 * behind. RunDorvane sets the thread count through the environment and runs DORVANE_PATH with the
 * given arguments. LinesOf splits captured output into lines. ReadStackFacts reads a written stack
 * back through DataCube.
 */
#include "DorvaneRun.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "foundation/cube/DataCube.h"

ProcessResult RunDorvane(const std::vector<std::string>& args, const std::string& dir,
                         int threads, int timeoutSeconds, const FileSizeLimit& limit)
{
  // The variable is set or removed in this process's own environment every time, so a value from
  // an earlier run never carries over to a later one.
  if (threads > 0)
    setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  else
    unsetenv("OMP_NUM_THREADS");
  std::vector<std::string> argv{DORVANE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, "", dir, timeoutSeconds, limit);
}

std::string ThreadLine(int threads)
{
  return "Nummer of aviable threads: " + std::to_string(threads) + ". ";
}

std::vector<std::string> LinesOf(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

StackFacts ReadStackFacts(const std::string& path)
{
  // The reader reports on standard output; keep the test's output quiet.
  std::ostringstream quiet;
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  DataCube cube(3);
  StackFacts facts;
  facts.result = cube.ReadFromTIFF(path.c_str());
  std::cout.rdbuf(saved);
  // Size and spacing are copied only for results 0 and 13001; any other result leaves them at
  // StackFacts' zeros.
  if (facts.result == 0 || facts.result == 13001)
    for (int i = 0; i < 3; ++i) {
      // DataCube's axes are read at 1 to 3 here, while the facts store them at 0 to 2.
      facts.size[i] = cube.size[i + 1];
      facts.spacing[i] = cube.spacing[i + 1];
    }
  return facts;
}
