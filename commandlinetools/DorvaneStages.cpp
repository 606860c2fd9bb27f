#include "commandlinetools/DorvaneStages.h"

#include <cstdio>
#include <iostream>

#include <omp.h>

#include "commandlinetools/FlushToZero.h"
#include "foundation/outputs/OutputDecision.h"
#include "foundation/outputs/ProgramOutputRules.h"

namespace
{
// ReadFromTIFF's result for a stack read with spacing 1.0 (no description).
constexpr int kReadWithoutDescription = 13001;
} // namespace

void ReportThreads()
{
#pragma omp parallel
  {
    SwitchToFlushToZero();
    if (omp_get_thread_num() == 0)
      std::printf("Nummer of aviable threads: %i. \n", omp_get_num_threads());
  }
  std::fflush(stdout);
}

void EchoFileNames(const std::string& inputName, const std::string& outputName)
{
  std::cout << "Input File: " << inputName << std::endl;
  std::cout << "Out put file:" << outputName << std::endl;
}

int ReadInputStack(DataCube& cube, const std::string& inputName)
{
  const int result = cube.ReadFromTIFF(inputName.c_str());
  if (result == 0 || result == kReadWithoutDescription)
    return 0;
  std::cout << "Error loading file " << inputName << std::endl;
  return 1;
}

int CheckOutputCanBeWritten(const OutputTarget& output)
{
  const OutputRules rules = TiffStackOutputRules();
  const OutputRefusal refusal = CheckOutput(output, rules);
  if (!refusal)
    return 0;
  // The reason goes to standard error: standard output keeps the program's
  // own lines, and may be the very file refused here.
  std::cerr << refusal.Sentence(rules, output.name) << std::endl;
  std::cout << "Error writing file" << output.name << std::endl;
  return 1;
}

int WriteOutputStack(DataCube& cube, const OutputTarget& output)
{
  if (cube.WriteToTIFF(output) == 0)
    return 0;
  std::cout << "Error writing file" << output.name << std::endl;
  return 1;
}
