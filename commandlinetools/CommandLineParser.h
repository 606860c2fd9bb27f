#ifndef COMMANDLINETOOLS_COMMANDLINEPARSER_H
#define COMMANDLINETOOLS_COMMANDLINEPARSER_H

#include <ostream>
#include <string>
#include <vector>

// Command-line grammar: an argument whose first character is '-' or '/' is
// an option, every other argument (an empty one too) a file name; an
// absolute path is therefore an option. An option is written name or
// name:value: the first ':' splits it and is overwritten with a NUL in the
// argument itself. Names are kept as written (matching is case-sensitive).
namespace optkit {

// One option: its name (at most 14 characters) and the text after the first
// ':' (at most 95). Longer texts are cut to the field; no option name that
// means anything is that long, and no value is used.
struct option
{
  char name[15];
  char value[96];

  option() { name[0] = value[0] = '\0'; }
  // Splits one option argument, the leading '-' or '/' included.
  void parse_option(char* arg);
};

// Options and file names of a command line in their order. File names are
// held whole, whatever their length.
class command_line_parser
{
public:
  std::vector<option> options;
  unsigned nOptions = 0;
  std::vector<std::string> entities;
  unsigned nEntities = 0;

  // Adds the options and file names among the arguments to the counts and
  // makes room for that many of each.
  void count_entities(int argc, char** argv);
  // Fills the option records and file names in argument order.
  void parse_entities(int argc, char** argv);
};

std::ostream& operator<<(std::ostream& os, const command_line_parser& parser);

}  // namespace optkit

#endif
