#ifndef TESTS_TRACER_HOCMORPHOLOGY_H
#define TESTS_TRACER_HOCMORPHOLOGY_H

#include <array>
#include <map>
#include <string>
#include <vector>

struct HocSection
{
  std::string name;
  std::string parent; // empty for a root
  double childEnd = -1.0, parentEnd = -1.0; // connect child(childEnd), parent(parentEnd)
  int nseg = 0;
  std::vector<std::array<double, 4>> points; // x, y, z and the fourth number (diameter)
  std::vector<int> children; // indices into the section list, in connect order
};

// The morphology statements of a HOC file as the tracer writes them
// (create, connect, access, nseg, pt3dclear, pt3dadd), comments and plain
// assignments; anything else is an error.
class HocMorphology
{
public:
  int Read(const std::string& path, std::string& error);

  const std::vector<HocSection>& Sections() const { return sections; }
  int IndexOf(const std::string& name) const;
  const std::map<std::string, double>& Assignments() const { return assignments; }
  // The child section of every connect statement, in file order.
  const std::vector<int>& Connects() const { return connects; }

private:
  std::vector<HocSection> sections;
  std::map<std::string, int> indexOfName;
  std::map<std::string, double> assignments;
  std::vector<int> connects;
};

#endif
