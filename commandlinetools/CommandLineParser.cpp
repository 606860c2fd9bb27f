/*
 * Splits a command line into option records and file names in two passes. count_entities counts
 * each kind and sizes the two vectors, then parse_entities fills them in argument order, so
 * count_entities must run first on the same arguments. operator<< prints both lists.
 */
#include "commandlinetools/CommandLineParser.h"

#include <cstring>

namespace optkit {

namespace {

bool IsOption(const char* arg)
{
  // The argument must not be null; an empty one has NUL first and so is not an option.
  return arg[0] == '-' || arg[0] == '/';
}

// Copies at most N - 1 characters and always ends the field with a NUL.
template <std::size_t N>
void CopyIntoField(char (&field)[N], const char* text)
{
  std::size_t n = 0;
  // Stops one short of N so the NUL always fits: with N = 15 and a 20-character text, 14
  // characters are copied and field[14] gets the NUL.
  while (n + 1 < N && text[n] != '\0') {
    field[n] = text[n];
    ++n;
  }
  field[n] = '\0';
}

}  // namespace

void option::parse_option(char* arg)
{
  char* rest = arg + 1;
  // rest skips the leading '-' or '/'; for "-size:4" the colon is cut to NUL, giving name "size"
  // and value "4", and without a colon the value is empty.
  char* colon = std::strchr(rest, ':');
  if (colon != nullptr)
    *colon = '\0';
  CopyIntoField(name, rest);
  CopyIntoField(value, colon != nullptr ? colon + 1 : "");
}

void command_line_parser::count_entities(int argc, char** argv)
{
  for (int i = 0; i < argc; ++i) {
    if (IsOption(argv[i]))
      ++nOptions;
    else
      ++nEntities;
  }
  // The counts only grow, so the vectors are sized to everything counted so far.
  options.resize(nOptions);
  entities.resize(nEntities);
}

void command_line_parser::parse_entities(int argc, char** argv)
{
  std::size_t nextOption = 0;
  std::size_t nextEntity = 0;
  for (int i = 0; i < argc; ++i) {
    if (IsOption(argv[i])) {
      // Each cursor is checked against its vector's size, so a longer argument list than the one
      // counted leaves the extra arguments out instead of writing past the end.
      if (nextOption < options.size())
        options[nextOption++].parse_option(argv[i]);
    } else if (nextEntity < entities.size()) {
      entities[nextEntity++] = argv[i];
    }
  }
}

std::ostream& operator<<(std::ostream& os, const command_line_parser& parser)
{
  os << "Options : " << std::endl;
  for (const option& o : parser.options)
    os << o.name << ':' << o.value << std::endl;
  os << "Filenames : " << std::endl;
  for (const std::string& name : parser.entities)
    os << name << std::endl;
  return os;
}

}  // namespace optkit
