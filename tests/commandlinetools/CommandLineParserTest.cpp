/*
 * Checks optkit::command_line_parser. count_entities sizes the option and file-name records, and
 * parse_entities then fills them. An argument that starts with '-' or '/' is an option, split at
 * its first colon into name and value; any other argument, even an empty one, is a file name.
 * Parsing writes into the arguments themselves, so each case supplies writable copies through
 * Arguments.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commandlinetools/CommandLineParser.h"

namespace {

using Option = std::pair<std::string, std::string>;

// Arguments in writable buffers, as the program receives them.
class Arguments
{
public:
  // Each string gets its own NUL-terminated buffer, and argv_ points into these buffers, so an
  // Arguments must outlive every parse that uses it.
  explicit Arguments(const std::vector<std::string>& args)
  {
    for (const std::string& a : args) {
      buffers_.emplace_back(a.begin(), a.end());
      buffers_.back().push_back('\0');
    }
    for (std::vector<char>& b : buffers_)
      argv_.push_back(b.data());
  }
  int argc() const { return static_cast<int>(argv_.size()); }
  char** argv() { return argv_.data(); }
  const std::vector<char>& buffer(std::size_t i) const { return buffers_[i]; }

private:
  std::vector<std::vector<char>> buffers_;
  std::vector<char*> argv_;
};

struct ParseCase
{
  const char* what;
  std::vector<std::string> args;
  std::vector<Option> options;
  std::vector<std::string> files;
};

// Counting must come first: parse_entities fills only as many records as were counted.
void Parse(optkit::command_line_parser& parser, Arguments& args)
{
  parser.count_entities(args.argc(), args.argv());
  parser.parse_entities(args.argc(), args.argv());
}

// Gives (name, value) pairs in parse order, ready to compare with a case.
std::vector<Option> OptionsOf(const optkit::command_line_parser& parser)
{
  std::vector<Option> options;
  for (const optkit::option& o : parser.options)
    options.emplace_back(o.name, o.value);
  return options;
}

TEST(CommandLineParser, ArgumentsSplitIntoOptionsAndFileNamesByTheirFirstCharacter)
{
  // A 2000-character file name, far longer than any option field.
  const std::string longPath(2000, 'p');
  const std::vector<ParseCase> cases = {
      {"nothing", {}, {}, {}},
      {"dash option", {"-h"}, {{"h", ""}}, {}},
      {"slash option", {"/h"}, {{"h", ""}}, {}},
      {"option with value", {"-perona:0.5", "in.tif", "out.tif"},
       {{"perona", "0.5"}},
       {"in.tif", "out.tif"}},
      {"only the first colon splits", {"-a:b:c"}, {{"a", "b:c"}}, {}},
      {"colon right after the dash", {"-:x"}, {{"", "x"}}, {}},
      {"dash alone", {"-"}, {{"", ""}}, {}},
      {"trailing colon", {"-weikert:"}, {{"weikert", ""}}, {}},
      {"absolute path is an option", {"/data/in.tif", "out.tif"},
       {{"data/in.tif", ""}},
       {"out.tif"}},
      {"names keep their case", {"-Perona", "-PERONA"}, {{"Perona", ""}, {"PERONA", ""}}, {}},
      {"empty argument is a file name", {"", "x.tif"}, {}, {"", "x.tif"}},
      {"dash later in a name", {"a-b.tif", "c/d.tif"}, {}, {"a-b.tif", "c/d.tif"}},
      {"order kept across interleaving", {"-perona", "in.tif", "out.tif", "-weikert", "third"},
       {{"perona", ""}, {"weikert", ""}},
       {"in.tif", "out.tif", "third"}},
      {"long option name and value are cut to their fields",
       {"-" + std::string(20, 'n') + ":" + std::string(200, 'v')},
       {{std::string(14, 'n'), std::string(95, 'v')}},
       {}},
      {"mended: a long file name is kept whole", {longPath, "out.tif"}, {}, {longPath, "out.tif"}},
  };
  // Each case gets a fresh parser and fresh buffers, so no counts carry over.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Arguments args(c.args);
    optkit::command_line_parser parser;
    Parse(parser, args);
    EXPECT_EQ(parser.nOptions, c.options.size());
    EXPECT_EQ(parser.nEntities, c.files.size());
    EXPECT_EQ(OptionsOf(parser), c.options);
    EXPECT_EQ(parser.entities, c.files);
  }
}

// The colon is replaced by a NUL inside the argument itself, so name and value become two strings
// in one buffer.
TEST(CommandLineParser, FirstColonIsOverwrittenWithANulInTheArgumentItself)
{
  Arguments args({"-perona:0.5:1", "in.tif"});
  optkit::command_line_parser parser;
  Parse(parser, args);
  const std::vector<char>& arg = args.buffer(0);
  EXPECT_EQ(std::string(arg.data()), "-perona");
  // "-perona" is 7 characters and the NUL sits at index 7, so the value starts at index 8 and
  // keeps its later colon.
  EXPECT_EQ(std::string(arg.data() + 8), "0.5:1");
  EXPECT_EQ(std::string(args.buffer(1).data()), "in.tif");
}

TEST(CommandLineParser, ParseOptionSplitsOneArgument)
{
  // parse_option is given the argument with its leading dash or slash; a 40-character name is cut
  // to 14.
  const std::vector<std::pair<std::string, Option>> cases = {
      {"-blacksapiro", {"blacksapiro", ""}},
      {"/x:y", {"x", "y"}},
      {"-" + std::string(40, 'a'), {std::string(14, 'a'), ""}},
  };
  for (const auto& c : cases) {
    std::vector<char> arg(c.first.begin(), c.first.end());
    arg.push_back('\0');
    optkit::option o;
    o.parse_option(arg.data());
    EXPECT_EQ(Option(o.name, o.value), c.second) << c.first;
  }
}

// Counts accumulate: 1 + 1 options and 1 + 2 file names, and the records are sized to these
// totals.
TEST(CommandLineParser, CountsAddUpOverSeveralCalls)
{
  Arguments first({"-h", "a.tif"});
  Arguments second({"b.tif", "c.tif", "-perona"});
  optkit::command_line_parser parser;
  parser.count_entities(first.argc(), first.argv());
  parser.count_entities(second.argc(), second.argv());
  EXPECT_EQ(parser.nOptions, 2u);
  EXPECT_EQ(parser.nEntities, 3u);
  EXPECT_EQ(parser.options.size(), 2u);
  EXPECT_EQ(parser.entities.size(), 3u);
}

// Only one option and one file name were counted, so of the parsed arguments only "-perona" and
// "in.tif" are kept.
TEST(CommandLineParser, MoreArgumentsThanCountedAreDroppedNotWrittenPastTheRecords)
{
  Arguments counted({"-h", "a.tif"});
  Arguments parsed({"-perona", "-weikert", "in.tif", "out.tif"});
  optkit::command_line_parser parser;
  parser.count_entities(counted.argc(), counted.argv());
  parser.parse_entities(parsed.argc(), parsed.argv());
  EXPECT_EQ(OptionsOf(parser), (std::vector<Option>{{"perona", ""}}));
  EXPECT_EQ(parser.entities, (std::vector<std::string>{"in.tif"}));
}

// The printout is a heading line, one "name:value" line per option, a second heading, then one
// line per file name; an empty parser prints just the two headings.
TEST(CommandLineParser, PrintsItsOptionsAndFileNames)
{
  Arguments args({"-perona:0.5", "in.tif", "-h", "out.tif"});
  optkit::command_line_parser parser;
  Parse(parser, args);
  std::ostringstream out;
  out << parser;
  EXPECT_EQ(out.str(), "Options : \nperona:0.5\nh:\nFilenames : \nin.tif\nout.tif\n");

  optkit::command_line_parser empty;
  std::ostringstream none;
  none << empty;
  EXPECT_EQ(none.str(), "Options : \nFilenames : \n");
}

}  // namespace
