#include "commandlinetools/DorvaneStages.h"

#include <cstdio>
#include <iostream>

#include <omp.h>

#include "commandlinetools/FlushToZero.h"
#include "foundation/OutputTarget.h"
#include "foundation/ReplacingFile.h"

namespace
{
// ReadFromTIFF's result for a stack read with spacing 1.0 (no description).
constexpr int kReadWithoutDescription = 13001;

// libtiff writes a stack by seeking and reading back its page chain: only a
// regular file or a block device can hold one.
std::string WhatCannotHoldAStack(const struct stat& status)
{
  if (S_ISDIR(status.st_mode))
    return "a folder";
  if (S_ISCHR(status.st_mode))
    return "a character device";
  if (S_ISFIFO(status.st_mode))
    return "a pipe";
  if (S_ISSOCK(status.st_mode))
    return "a socket";
  return "";
}

// Why the stack cannot be written under the name, or "".
std::string WhyStackCannotBeWritten(const std::string& outputName)
{
  const OutputTarget target(outputName.c_str());
  if (IsStandardOutputFile(target))
    return "it is the file the program's own output goes to";
  if (target.kind == OutputTarget::Other) {
    const std::string what = WhatCannotHoldAStack(target.status);
    if (!what.empty())
      return "it is " + what + ", which cannot hold a TIFF stack";
  }
  return ReplacingFile::WhyCannotBeMade(outputName.c_str());
}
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
  const std::string why = WhyStackCannotBeWritten(outputName);
  if (why.empty())
    return 0;
  // The reason goes to standard error: standard output keeps the program's
  // own lines, and may be the very file refused here.
  std::cerr << "The output file " << outputName << " cannot be written: " << why << "."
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
