/*
 * Runs outside programs through a shell and turns their text output into values the tests compare.
 * ReadWithPython builds a reader command, runs it and splits each output line into a name and its
 * words, and ReaderReport's accessors convert those words only when asked. RunDx writes a script
 * into the scratch folder and feeds it to dx on standard input, and DxByteValues and DxConstant
 * then pick values out of the captured text. Standard error is merged into each captured output,
 * so error messages sit alongside the data.
 */
#include "SideFormatTools.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Reads the pipe in chunks of up to 4096 bytes until fread returns 0; when popen fails the result
// is empty, the same as a command that printed nothing.
std::string Run(const std::string& command)
{
  std::string output;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0)
      output.append(buffer, n);
    pclose(p);
  }
  return output;
}

// Wraps text in single quotes for the shell and writes each embedded quote as close, escaped
// quote, reopen: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<std::string> ReaderReport::Items(const std::string& name) const
{
  // A name that never appeared gives an empty vector without adding an entry to items.
  const auto it = items.find(name);
  return it == items.end() ? std::vector<std::string>() : it->second;
}

std::vector<int> ReaderReport::Ints(const std::string& name) const
{
  std::vector<int> result;
  // std::stoi throws on a word that does not start with a number, so a malformed report fails the
  // test instead of yielding a value.
  for (const std::string& s : Items(name))
    result.push_back(std::stoi(s));
  return result;
}

std::vector<double> ReaderReport::Doubles(const std::string& name) const
{
  std::vector<double> result;
  for (const std::string& s : Items(name))
    result.push_back(std::stod(s));
  return result;
}

ReaderReport ReadWithPython(const std::string& kind, const std::string& path,
                            const std::vector<int>& dims)
{
  // The reader and the path are quoted, kind is appended as it is, and each dimension follows as
  // its own argument.
  std::string command = "/usr/bin/python3 " + Quoted(SIDE_FORMAT_READER) + " " + kind + " " +
                        Quoted(path);
  for (int d : dims)
    command += " " + std::to_string(d);
  ReaderReport report;
  report.output = Run(command + " 2>&1");
  std::istringstream lines(report.output);
  std::string line;
  // A name seen on several lines collects the values of all of them in one vector, in the order
  // they were printed.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    std::vector<std::string>& values = report.items[name];
    while (words >> word)
      values.push_back(word);
  }
  return report;
}

std::string DxExecutable()
{
  const std::string path = DXEXEC_PATH;
  // An empty result means dx cannot be run, either because no path was configured or because
  // nothing exists at that path.
  return !path.empty() && std::filesystem::exists(path) ? path : std::string();
}

// One worker and a small memory arena: dx's default arena is sized from the
// machine's memory.
std::string RunDx(const std::string& script, const ScratchFolder& folder)
{
  // The script lives in the scratch folder, so it is removed together with the folder.
  const std::string scriptName = folder / "script.net";
  std::ofstream(scriptName) << script;
  return Run(Quoted(DxExecutable()) + " -p 1 -M 64 < " + Quoted(scriptName) + " 2>&1");
}

std::vector<int> DxByteValues(const std::string& output)
{
  std::vector<int> values;
  const std::size_t begin = output.find("data values:");
  if (begin == std::string::npos)
    return values;
  // Skips the 12 characters of the label, then keeps only words of exactly two lowercase hex
  // digits; the first other word ends the block, so "data values: 0a ff end" gives 10 and 255.
  std::istringstream words(output.substr(begin + 12));
  std::string word;
  while (words >> word && word.size() == 2 &&
         word.find_first_not_of("0123456789abcdef") == std::string::npos)
    values.push_back(std::stoi(word, nullptr, 16));
  return values;
}

double DxConstant(const std::string& output)
{
  const std::string label = "constant value ";
  const std::size_t begin = output.find(label);
  // std::stod skips the blanks after the label and reads the number that follows.
  return begin == std::string::npos ? -1.0 : std::stod(output.substr(begin + label.size()));
}
