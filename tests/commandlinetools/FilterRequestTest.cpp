/*
 * Checks how ReadFilterRequest turns a command line into an outcome, printed text, filter settings
 * and file names, and that WriteHelp prints its fixed help text. A table of cases runs through one
 * loop. The loop builds a writable, NUL-terminated argv that starts with a program name, as main
 * receives it. It then compares every result, including the settings that must keep their
 * defaults.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commandlinetools/FilterRequest.h"

namespace
{
// One command line and all that is expected from it; input and output stay empty unless the
// outcome is Filter.
struct RequestCase
{
  const char* what;
  std::vector<std::string> args;  // after the program name
  FilterRequest::Outcome outcome;
  std::string printed;
  BOOL fixedCoefficients;
  DependenceType dependenceType;
  std::string input, output;
};

// The exact usage text, compared whole, so any change to that message must also be made here.
const std::string kUsage =
    "Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff ,  use -h for more help\n";

// Captures WriteHelp's output so the help cases can expect it verbatim without repeating it.
std::string HelpText()
{
  std::ostringstream help;
  WriteHelp(help);
  return help.str();
}

TEST(FilterRequest, OptionsChooseTheDiffusivityInCommandLineOrderAndFileNamesFollow)
{
  const std::string help = HelpText();
  // A name of 3000 characters must come back unchanged as the input name.
  const std::string longName(3000, 'f');
  // Options are read in command-line order. Each diffusivity option prints its line when it is
  // reached and clears fixedCoefficients. Help or usage ends the request before any file name is
  // stored. For example, {"-weikert", "-h", "a", "b"} prints the WEIKERT line, then the help, and
  // leaves WEIKERT set with empty names. A leading slash also marks an option, so "/data/in.tif"
  // leaves only one file name and gives Usage.
  const std::vector<RequestCase> cases = {
      {"defaults: fixed coefficients", {"in.tif", "out.tif"}, FilterRequest::Filter, "", 1,
       PERONA_MALIK, "in.tif", "out.tif"},
      {"perona", {"-perona", "in.tif", "out.tif"}, FilterRequest::Filter,
       "Perona Malik Diffusivity\n", 0, PERONA_MALIK, "in.tif", "out.tif"},
      {"weikert", {"in.tif", "-weikert", "out.tif"}, FilterRequest::Filter, "WEIKERT Diffusivity\n",
       0, WEIKERT, "in.tif", "out.tif"},
      {"blacksapiro with a slash", {"/blacksapiro", "in.tif", "out.tif"}, FilterRequest::Filter,
       "BLACK_SAPIRO Diffusivity\n", 0, BLACK_SAPIRO, "in.tif", "out.tif"},
      {"the value of an option is ignored", {"-perona:0.5", "in.tif", "out.tif"},
       FilterRequest::Filter, "Perona Malik Diffusivity\n", 0, PERONA_MALIK, "in.tif", "out.tif"},
      {"the last diffusivity wins, each writes its line",
       {"-perona", "in.tif", "out.tif", "-blacksapiro", "-weikert"}, FilterRequest::Filter,
       "Perona Malik Diffusivity\nBLACK_SAPIRO Diffusivity\nWEIKERT Diffusivity\n", 0, WEIKERT,
       "in.tif", "out.tif"},
      {"names are case-sensitive", {"-Perona", "-WEIKERT", "in.tif", "out.tif"},
       FilterRequest::Filter, "", 1, PERONA_MALIK, "in.tif", "out.tif"},
      {"a third file name is ignored", {"a.tif", "b.tif", "c.tif"}, FilterRequest::Filter, "", 1,
       PERONA_MALIK, "a.tif", "b.tif"},
      {"mended: a long file name is kept whole", {longName, "out.tif"}, FilterRequest::Filter, "",
       1, PERONA_MALIK, longName, "out.tif"},
      {"fewer than two arguments", {"-h"}, FilterRequest::Usage, kUsage, 1, PERONA_MALIK, "", ""},
      {"help", {"-h", "in.tif"}, FilterRequest::Help, help, 1, PERONA_MALIK, "", ""},
      {"options without file names: help before any diffusivity",
       {"-weikert", "-perona"}, FilterRequest::Help, help, 1, PERONA_MALIK, "", ""},
      {"a diffusivity before the help", {"-weikert", "-h", "a", "b"}, FilterRequest::Help,
       "WEIKERT Diffusivity\n" + help, 0, WEIKERT, "", ""},
      {"one file name", {"-weikert", "in.tif"}, FilterRequest::Usage,
       "WEIKERT Diffusivity\n" + kUsage, 0, WEIKERT, "", ""},
      {"an absolute input path is an option", {"/data/in.tif", "out.tif"}, FilterRequest::Usage,
       kUsage, 1, PERONA_MALIK, "", ""},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each argument gets its own writable buffer because the parser takes char*; buffers keeps
    // them alive while argv points into them.
    std::vector<std::vector<char>> buffers;
    // argv[0] is a program name, so the case's args begin at index 1, as they do in main.
    buffers.push_back({'D', '\0'});
    for (const std::string& a : c.args) {
      buffers.emplace_back(a.begin(), a.end());
      buffers.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (std::vector<char>& b : buffers)
      argv.push_back(b.data());
    // A fresh default FilterOptions for each case, so the checks see only what this command line
    // changed.
    FilterOptions settings;
    std::ostringstream out;
    const FilterRequest request =
        ReadFilterRequest(static_cast<int>(argv.size()), argv.data(), settings, out);
    EXPECT_EQ(request.outcome, c.outcome);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_EQ(settings.fixedCoefficients, c.fixedCoefficients);
    EXPECT_EQ(settings.dependenceType, c.dependenceType);
    // Only the diffusivity is ever changed from the command line.
    EXPECT_EQ(settings.aniCoefficients[0], 1.0f);
    EXPECT_EQ(settings.aniCoefficients[1], 0.0f);
    EXPECT_EQ(settings.aniCoefficients[2], 0.0f);
    EXPECT_EQ(settings.timeStep, 4.0f);
    EXPECT_EQ(request.inputName, c.input);
    EXPECT_EQ(request.outputName, c.output);
  }
}

// The cases above take the help from WriteHelp, so only this test pins its exact wording.
TEST(FilterRequest, HelpTextHasItsSevenLines)
{
  EXPECT_EQ(HelpText(),
            "Usage: Dorvane [Options] inputfilename.tiff  outputfilename.tiff \n"
            "             Options(-h:value optional)\n"
            "-------------------------------------------\n"
            "-perona Perona Malik difusity\n"
            "-weikert Weikert difusity\n"
            "-blacksapiro blacksapiro difusity\n"
            "-------------------------------------------\n");
}
} // namespace
