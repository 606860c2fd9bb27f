#include "commandlinetools/DorvaneStages.h"

#include <cstdio>
#include <iostream>

#include <omp.h>

#include "commandlinetools/FlushToZero.h"
#include "foundation/outputs/ReplacingFile.h"
#include "foundation/outputs/TiffStackOutput.h"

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

int CheckOutputCanBeWritten(const std::string& outputName)
{
  const OutputRefusal refusal = ReplacingFile::Check(outputName.c_str(), TiffStackOutputRules());
  if (!refusal)
    return 0;
  // The reason goes to standard error: standard output keeps the program's
  // own lines, and may be the very file refused here.
  std::cerr << "The output file " << outputName << " cannot be written: " << refusal.reason << "."
            << std::endl;
  std::cout << "Error writing file" << outputName << std::endl;
  return 1;
}

int WriteOutputStack(DataCube& cube, const std::string& outputName)
{
  if (cube.WriteToTIFF(outputName.c_str()) == 0)
    return 0;
  std::cout << "Error writing file" << outputName << std::endl;
  return 1;
}
