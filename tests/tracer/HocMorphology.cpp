/*
 * Parses a HOC morphology file line by line, matching each line against one regular expression per
 * statement form, and builds the section list, a name-to-index map, the assignments and the
 * connect order. Read clears all of this state first, so it can be called again on another file.
 * The section named by the last access statement carries over between lines; nseg, pt3dclear and
 * pt3dadd act on it, and each of them fails if no access came before. Read returns 0 on success or
 * 1 with an error naming the path, the line number, the reason and the line.
 */
#include "HocMorphology.h"

#include <fstream>
#include <regex>

int HocMorphology::IndexOf(const std::string& name) const
{
  const auto found = indexOfName.find(name);
  // An unknown name gives -1, which callers test to reject uses of sections not yet created.
  return found == indexOfName.end() ? -1 : found->second;
}

int HocMorphology::Read(const std::string& path, std::string& error)
{
  // The patterns are static, so they are compiled only once across all calls; each must match the
  // whole line, so extra spaces make a line an unknown statement.
  static const std::regex create(R"(^\{create (\w+)\}$)");
  static const std::regex connect(R"(^\{connect +(\w+)\(([-0-9.e]+)\), (\w+)\(([-0-9.e]+)\)\}$)");
  static const std::regex access(R"(^\{access (\w+)\}$)");
  static const std::regex nseg(R"(^\{nseg=(\d+)\}$)");
  static const std::regex clear(R"(^\{pt3dclear\(\)\}$)");
  // nan and inf are accepted as well as plain numbers, so std::stod turns such points into
  // non-finite coordinates instead of the line being rejected.
  static const std::string number = R"(([-+0-9.eE]+|-?nan|-?inf))";
  static const std::regex add("^\\{pt3dadd\\(" + number + ", " + number + ", " + number + ", " +
                              number + "\\)\\}$");
  static const std::regex assign(R"(^(\w+) *= *([-+0-9.eE]+)$)");
  static const std::regex comment(R"(^/\*.*\*/$)");

  sections.clear();
  indexOfName.clear();
  assignments.clear();
  connects.clear();
  std::ifstream in(path);
  if (!in)
  {
    error = "cannot open " + path;
    return 1;
  }
  int accessed = -1;
  std::string line;
  int lineNumber = 0;
  // The lambda captures line and lineNumber by reference, so the message shows the line being
  // parsed when it fails.
  auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(lineNumber) + ": " + why + ": \"" + line + "\"";
    return 1;
  };
  std::smatch m;
  while (std::getline(in, line))
  {
    ++lineNumber;
    // A comment must open and close on the same line; a comment spread over several lines fails as
    // an unknown statement.
    if (line.empty() || std::regex_match(line, comment))
      continue;
    if (std::regex_match(line, m, create))
    {
      if (IndexOf(m[1]) >= 0)
        return fail("section created twice");
      // The index is taken before push_back, so it equals the new section's position.
      indexOfName[m[1]] = static_cast<int>(sections.size());
      sections.push_back(HocSection{});
      sections.back().name = m[1];
    }
    else if (std::regex_match(line, m, connect))
    {
      const int child = IndexOf(m[1]);
      const int parent = IndexOf(m[3]);
      if (child < 0 || parent < 0)
        return fail("connect names a section not yet created");
      // A non-empty parent means the section was already connected; roots keep an empty parent.
      if (!sections[child].parent.empty())
        return fail("section connected twice");
      sections[child].parent = m[3];
      sections[child].childEnd = std::stod(m[2]);
      sections[child].parentEnd = std::stod(m[4]);
      sections[parent].children.push_back(child);
      connects.push_back(child);
    }
    else if (std::regex_match(line, m, access))
    {
      accessed = IndexOf(m[1]);
      if (accessed < 0)
        return fail("access of a section not yet created");
    }
    else if (std::regex_match(line, m, nseg))
    {
      if (accessed < 0)
        return fail("nseg before any access");
      // A later nseg for the same section overwrites the earlier value.
      sections[accessed].nseg = std::stoi(m[1]);
    }
    else if (std::regex_match(line, clear))
    {
      if (accessed < 0)
        return fail("pt3dclear before any access");
      sections[accessed].points.clear();
    }
    else if (std::regex_match(line, m, add))
    {
      if (accessed < 0)
        return fail("pt3dadd before any access");
      sections[accessed].points.push_back(
          {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    else if (std::regex_match(line, m, assign))
      assignments[m[1]] = std::stod(m[2]);
    else
      return fail("unknown statement");
  }
  // Reaching the end of the file is success, even when it held no sections.
  return 0;
}
