/*
 * Turns the arguments after the program name into a FilterRequest. The parser splits them into
 * options and file names (entities). The options are then walked in order against a small table of
 * diffusivity names, and the first two file names become the input and output. Usage and help text
 * go to the caller's stream.
 */
#include "commandlinetools/FilterRequest.h"

#include <cstring>

#include "commandlinetools/CommandLineParser.h"

namespace
{
struct Diffusivity
{
  const char* option;
  const char* message;
  DependenceType type;
};

// Option names are matched exactly and case-sensitively by strcmp. A row added here works as an
// option with no other change, but the help text is written separately.
const Diffusivity kDiffusivities[] = {
    {"perona", "Perona Malik Diffusivity", PERONA_MALIK},
    {"weikert", "WEIKERT Diffusivity", WEIKERT},
    {"blacksapiro", "BLACK_SAPIRO Diffusivity", BLACK_SAPIRO},
};

const Diffusivity* DiffusivityNamed(const char* name)
{
  for (const Diffusivity& d : kDiffusivities)
    if (std::strcmp(name, d.option) == 0)
      return &d;
  return nullptr;
}
} // namespace

void WriteUsage(std::ostream& out)
{
  out << "Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more help"
      << std::endl;
}

void WriteHelp(std::ostream& out)
{
  const char* const rule = "-------------------------------------------";
  out << "Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff " << std::endl
      << "             Options(-h:value optional)" << std::endl
      << rule << std::endl
      << "-perona Perona Malik difusity" << std::endl
      << "-weikert Weikert difusity" << std::endl
      << "-blacksapiro blacksapiro difusity" << std::endl
      << rule << std::endl;
}

FilterRequest ReadFilterRequest(int argc, char** argv, FilterOptions& settings,
                                std::ostream& out)
{
  FilterRequest request;
  optkit::command_line_parser parser;
  parser.count_entities(argc - 1, argv + 1);
  parser.parse_entities(argc - 1, argv + 1);

  if (argc < 3) {
    WriteUsage(out);
    return request;
  }
  for (const optkit::option& o : parser.options) {
    // This is checked for every option before its name is looked up. With no file names, the first
    // option of any kind ends the scan with help, and a diffusivity option placed before "-h" has
    // already written its line.
    if (std::strcmp(o.name, "h") == 0 || parser.entities.empty()) {
      WriteHelp(out);
      request.outcome = FilterRequest::Help;
      return request;
    }
    if (const Diffusivity* d = DiffusivityNamed(o.name)) {
      out << d->message << std::endl;
      settings.dependenceType = d->type;
      settings.fixedCoefficients = 0;
    }
  }
  // Only reached when argc is at least 3. For example, "Dorvane -perona in.tif" writes the Perona
  // Malik line, then the usage line, and the outcome stays Usage.
  if (parser.entities.size() < 2) {
    WriteUsage(out);
    return request;
  }
  request.outcome = FilterRequest::Filter;
  request.inputName = parser.entities[0];
  request.outputName = parser.entities[1];
  return request;
}
