/*
 * Holds SWC points in the order they are read or added, with indexOfId mapping each point id to
 * its index in `points`. Read parses seven fields per line, skipping blank lines and lines
 * starting with #, and stops at the first bad line with an error naming the file and line. Once
 * all lines are in, Read calls Validate to check that every parent exists and that no parent chain
 * loops. IndexOfId and ParentIndex return -1 for an unknown id or a root.
 */
#include "tracer/sample/SwcMorphology.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
std::string Where(const std::string& path, int line)
{
  return path + ":" + std::to_string(line) + ": ";
}
} // namespace

int SwcMorphology::Read(const std::string& path, std::string& error)
{
  points.clear();
  indexOfId.clear();
  std::ifstream in(path);
  if (!in)
  {
    error = "cannot open SWC file " + path;
    return 1;
  }
  std::string text;
  int lineNumber = 0;
  while (std::getline(in, text))
  {
    ++lineNumber;
    const auto first = text.find_first_not_of(" \t\r");
    // Lines that are empty or only blanks and tabs are skipped, as are those whose first non-blank
    // character is #.
    if (first == std::string::npos || text[first] == '#')
      continue;
    std::istringstream fields(text);
    SwcPoint p;
    if (!(fields >> p.id >> p.type >> p.x >> p.y >> p.z >> p.radius >> p.parent))
    {
      error = Where(path, lineNumber) +
              "expected seven numbers (id type x y z radius parent): \"" + text + "\"";
      points.clear();
      return 1;
    }
    std::string rest;
    if (fields >> rest)
    {
      error = Where(path, lineNumber) + "unexpected text after the seven numbers: \"" + rest + "\"";
      points.clear();
      return 1;
    }
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
        !std::isfinite(p.radius) || p.radius < 0.0)
    {
      error = Where(path, lineNumber) + "coordinates and radius must be finite, radius >= 0";
      points.clear();
      return 1;
    }
    // emplace fails when the id is already mapped, so a duplicate id is reported at its second
    // line.
    if (!indexOfId.emplace(p.id, static_cast<int>(points.size())).second)
    {
      error = Where(path, lineNumber) + "point id " + std::to_string(p.id) + " appears twice";
      points.clear();
      indexOfId.clear();
      return 1;
    }
    points.push_back(p);
  }
  // Parents are checked only after every line is read, so a parent may appear after its child in
  // the file.
  return Validate(path, error);
}

int SwcMorphology::Validate(const std::string& path, std::string& error)
{
  for (const SwcPoint& p : points)
    if (p.parent != -1 && indexOfId.count(p.parent) == 0)
    {
      error = path + ": point " + std::to_string(p.id) + " names parent " +
              std::to_string(p.parent) + ", which does not exist";
      points.clear();
      indexOfId.clear();
      return 1;
    }
  // A parent chain longer than the point count is a cycle.
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    int index = static_cast<int>(i);
    std::size_t steps = 0;
    // Following the parents from any point reaches a root (index -1) within the point count; a
    // chain that is still going after more steps than there are points must loop.
    while (index >= 0 && steps <= points.size())
    {
      index = ParentIndex(static_cast<std::size_t>(index));
      ++steps;
    }
    if (index >= 0)
    {
      error = path + ": the parents of point " + std::to_string(points[i].id) + " form a cycle";
      points.clear();
      indexOfId.clear();
      return 1;
    }
  }
  return 0;
}

int SwcMorphology::Add(int type, double x, double y, double z, double radius, int parent)
{
  SwcPoint p;
  // Ids follow the point count, so a morphology built only by Add has ids 1, 2, 3 and so on.
  p.id = static_cast<int>(points.size()) + 1;
  p.type = type;
  p.x = x;
  p.y = y;
  p.z = z;
  p.radius = radius;
  p.parent = parent;
  indexOfId[p.id] = static_cast<int>(points.size());
  points.push_back(p);
  return p.id;
}

int SwcMorphology::IndexOfId(int id) const
{
  const auto found = indexOfId.find(id);
  return found == indexOfId.end() ? -1 : found->second;
}

int SwcMorphology::ParentIndex(std::size_t index) const
{
  const int parent = points[index].parent;
  return parent == -1 ? -1 : IndexOfId(parent);
}

// Each child list is in ascending index order; roots appear in no list.
std::vector<std::vector<int>> SwcMorphology::ChildIndices() const
{
  std::vector<std::vector<int>> children(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    const int parent = ParentIndex(i);
    if (parent >= 0)
      children[static_cast<std::size_t>(parent)].push_back(static_cast<int>(i));
  }
  return children;
}

// Moves every point, whatever its type; the radii stay the same.
void SwcMorphology::Translate(double dx, double dy, double dz)
{
  for (SwcPoint& p : points)
  {
    p.x += dx;
    p.y += dy;
    p.z += dz;
  }
}
