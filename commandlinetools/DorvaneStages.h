#ifndef COMMANDLINETOOLS_DORVANESTAGES_H
#define COMMANDLINETOOLS_DORVANESTAGES_H

#include <string>

#include "foundation/cube/DataCube.h"
#include "foundation/outputs/OutputTarget.h"

// Stages of the Dorvane program besides the command line (FilterRequest.h)
// and the block refinement (BlockRefinement.h).

// Runs the start-up parallel region: every thread of the OpenMP runtime
// switches itself to flush-to-zero and thread 0 prints how many there are.
void ReportThreads();

// Writes "Input File: " and "Out put file:" with the two names.
void EchoFileNames(const std::string& inputName, const std::string& outputName);

// Reads the input stack into the cube. A stack without the cube description
// (spacing 1.0) counts as read. 0, or 1 after "Error loading file <name>".
int ReadInputStack(DataCube& cube, const std::string& inputName);

// Whether the output can be written to the resolved target, checked before
// the stack is read so that an unwritable name costs no filtering; nothing
// is left behind. The name must lead to a regular file (new or old) other
// than the one standard output goes to. 0, or 1 after a line on standard
// error saying why and the write failure's "Error writing file<name>".
int CheckOutputCanBeWritten(const OutputTarget& output);

// Writes the filtered cube to the checked target. 0, or 1 after "Error
// writing file<name>".
int WriteOutputStack(DataCube& cube, const OutputTarget& output);

#endif
