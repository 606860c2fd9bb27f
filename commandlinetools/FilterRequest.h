#ifndef COMMANDLINETOOLS_FILTERREQUEST_H
#define COMMANDLINETOOLS_FILTERREQUEST_H

#include <ostream>
#include <string>

#include "diffusion/FilterOptions.h"

// What the command line asks of Dorvane. Usage and Help mean that the usage
// line or the help text has been written and the program ends with status 0;
// Filter carries the input and output file names.
struct FilterRequest
{
  enum Outcome { Filter, Usage, Help };
  Outcome outcome = Usage;
  std::string inputName;
  std::string outputName;
};

// Reads the arguments after the program name (argv[1] .. argv[argc - 1];
// the first ':' of an option argument is overwritten with a NUL there).
// Options act in command-line order on their names alone: "h", or any
// option when no file name is given, writes the help text; "perona",
// "weikert" and "blacksapiro" write their line and choose the diffusivity
// in `settings` (the last one wins); other names are ignored. Fewer than two
// arguments, or fewer than two file names, write the usage line. File names
// are kept whole, whatever their length.
FilterRequest ReadFilterRequest(int argc, char** argv, FilterOptions& settings,
                                std::ostream& out);

void WriteUsage(std::ostream& out);
void WriteHelp(std::ostream& out);

#endif
