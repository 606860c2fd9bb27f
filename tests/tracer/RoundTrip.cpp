/*
 * Loads a HOC file back through CellLoader and its tokenizer, and compares every part of the
 * result with an independent parse, HocMorphology. The printed lines, the structures, the links,
 * the connect statements as re-tokenized, and the cell-body figures are each checked in turn.
 * Numbers count as equal within half a unit of their sixth significant digit. The loader is run
 * first and the tokenizer is opened again only afterwards, because the tokenizer holds one file at
 * a time.
 */
#include "RoundTrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SpindlowRun.h"
#include "hocloader/CellLoader.h"
#include "hocloader/HocTokenizer.h"

namespace
{
// How far two readings of a number written with six significant digits may
// lie apart: half a unit of its sixth significant digit.
double WrittenPrecision(double v)
{
  // Zero and non-finite values get no tolerance, so they must load back exactly.
  if (v == 0.0 || !std::isfinite(v))
    return 0.0;
  // For 123.456, log10 gives 2.09, whose floor is 2, so the tolerance is 0.5 × 10^(2-5) = 0.0005.
  // That is half of the 0.001 step of the sixth digit.
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5.0);
}

bool Near(double loaded, double written)
{
  return std::fabs(loaded - written) <= WrittenPrecision(written);
}

std::string Formatted(const char* format, const std::string& text, double value)
{
  // A line longer than 511 characters is cut short by snprintf.
  char line[512];
  std::snprintf(line, sizeof line, format, text.c_str(), value);
  return line;
}

// The largest distance from the cell body's first point, in double
// precision from the text; shown beside a disagreement.
double LargestDistanceInText(const HocMorphology& hoc)
{
  const int body = hoc.IndexOf("Cellbody");
  // The result is -1 when there is no Cellbody section or it has no points, which matches
  // NeuronReport's marker for the same case.
  if (body < 0 || hoc.Sections()[body].points.empty())
    return -1.0;
  const auto& c = hoc.Sections()[body].points.front();
  double m = 0.0;
  for (const HocSection& s : hoc.Sections())
    for (const auto& p : s.points)
      m = std::max(m, std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                (p[2] - c[2]) * (p[2] - c[2])));
  return m;
}

struct ConnectStatement
{
  std::string child, parent;
  double childEnd, parentEnd;
};

// The connect statements as the tokenizer delivers them; false when the file
// cannot be read to its end.
bool TokenizedConnects(const std::filesystem::path& hocFile,
                       std::vector<ConnectStatement>& connects)
{
  if (openHocFile(hocFile.c_str()) != 0)
    return false;
  // Tags are read until the tokenizer returns a code of 0 or less. On code 12 the tokenizer's
  // globals name1, name2, value1 and value2 are taken as one statement, and every other code is
  // skipped.
  for (;;)
  {
    const int code = readTag();
    if (code == 12)
      connects.push_back({name1, name2, value1, value2});
    else if (code <= 0)
    {
      // The file is closed before returning so that the tokenizer's single file slot is free
      // again.
      closeFile();
      // Only a code of exactly 0 counts as reading to the end. A negative code means the read
      // failed.
      return code == 0;
    }
  }
}

void ExpectPrintedLines(const std::filesystem::path& hocFile, const HocMorphology& hoc,
                        const std::string& printed)
{
  std::vector<std::string> lines = Lines(printed);
  ASSERT_GE(lines.size(), 2u) << printed;
  EXPECT_EQ(lines.front(), "Hoc File Parser started read file:" + hocFile.string());
  EXPECT_EQ(lines.back(), "Close file");
  // The lines between the fixed first and last lines are sorted on both sides, so the loader may
  // print the assignments in any order. Each assignment must still match the %f form, with its
  // spelling as it stands.
  std::vector<std::string> assignments(lines.begin() + 1, lines.end() - 1);
  std::vector<std::string> expected;
  for (const auto& [name, value] : hoc.Assignments())
    expected.push_back(Formatted("return defention:%s= %f", name, value));
  std::sort(assignments.begin(), assignments.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(assignments, expected) << printed;
}

// Structures in file order: names, kinds, segment counts, points.
void ExpectStructures(const CellLoader& loader, const HocMorphology& hoc)
{
  const std::vector<HocSection>& sections = hoc.Sections();
  ASSERT_EQ(loader.structures.size(), sections.size());
  int mismatches = 0;
  std::string first;
  std::size_t k = 0;
  for (const Structure* s : loader.structures)
  {
    const HocSection& w = sections[k++];
    EXPECT_EQ(std::string(s->name), w.name);
    // The loader's kind is expected to be 1 for Cellbody and 2 for every other section.
    EXPECT_EQ(s->type, w.name == "Cellbody" ? 1 : 2) << w.name;
    EXPECT_EQ(s->nseg, w.nseg) << w.name;
    ASSERT_EQ(s->points.size(), w.points.size()) << w.name;
    std::size_t i = 0;
    for (const bla::Vector<double>& p : s->points)
    {
      const auto& q = w.points[i];
      // bla::Vector is indexed from 1, so the loader's p[1] to p[4] are compared with the written
      // q[0] to q[3]. A vector of any length other than 4 counts as a mismatch.
      const bool same = p.length == 4 && Near(p[1], q[0]) && Near(p[2], q[1]) &&
                        Near(p[3], q[2]) && Near(p[4], q[3]);
      // Only the first mismatch is written out, at 17 digits, so a large disagreement does not
      // flood the output. The rest are only counted.
      if (!same && mismatches++ == 0)
      {
        std::ostringstream text;
        text.precision(17);
        text << w.name << " point " << i << ": written " << q[0] << ", " << q[1] << ", " << q[2]
             << ", " << q[3] << "; loaded";
        for (int c = 1; c <= p.length; ++c)
          text << " " << p[c];
        first = text.str();
      }
      ++i;
    }
  }
  EXPECT_EQ(mismatches, 0) << "points loaded other than written, first: " << first;
}

// Links: one per parent, in the order of the parents' first connect
// statements; the loader takes the section with the larger end number as the
// parent, so this also checks the end numbers as the loader reads them.
void ExpectLinks(const CellLoader& loader, const HocMorphology& hoc)
{
  const std::vector<HocSection>& sections = hoc.Sections();
  std::vector<const Structure*> structure(loader.structures.begin(), loader.structures.end());
  ASSERT_EQ(structure.size(), sections.size());
  // Each structure pointer is mapped to its position in file order, so that the loaded children
  // can be named.
  std::map<const Structure*, int> indexOf;
  for (std::size_t k = 0; k < structure.size(); ++k)
    indexOf[structure[k]] = static_cast<int>(k);
  auto nameOf = [&](int k) { return sections[static_cast<std::size_t>(k)].name; };

  std::vector<int> parents;
  std::vector<bool> seen(sections.size(), false);
  // The parents are collected in order of first appearance. For example, connects whose parents
  // are A, B, A give the parent list [A, B], which must match the order of the loader's links.
  for (int child : hoc.Connects())
  {
    const int parent = hoc.IndexOf(sections[static_cast<std::size_t>(child)].parent);
    if (!seen[static_cast<std::size_t>(parent)])
    {
      seen[static_cast<std::size_t>(parent)] = true;
      parents.push_back(parent);
    }
  }
  ASSERT_EQ(loader.links.size(), parents.size());
  auto link = loader.links.begin();
  for (int parent : parents)
  {
    const Link* l = *link++;
    const Structure* p = structure[static_cast<std::size_t>(parent)];
    EXPECT_EQ(std::string(l->name), nameOf(parent));
    EXPECT_EQ(l->proximalStructure, p) << "link " << l->name;
    EXPECT_EQ(p->distalLink, l) << nameOf(parent);
    std::vector<std::string> loadedChildren, writtenChildren;
    for (const Structure* s : l->distalStructures)
    {
      // A child that is not among the loader's structures shows up as "(unlisted)", so the
      // comparison fails with a readable name.
      loadedChildren.push_back(indexOf.count(s) != 0 ? nameOf(indexOf[s]) : "(unlisted)");
      EXPECT_EQ(s->proximalLink, l) << s->name;
    }
    for (int c : sections[static_cast<std::size_t>(parent)].children)
      writtenChildren.push_back(nameOf(c));
    EXPECT_EQ(loadedChildren, writtenChildren) << "children of " << nameOf(parent);
  }
  for (std::size_t k = 0; k < sections.size(); ++k)
  {
    // A section with no children must have no distal link, and a root must have no proximal link.
    if (sections[k].children.empty())
    {
      EXPECT_EQ(structure[k]->distalLink, nullptr) << sections[k].name;
    }
    if (sections[k].parent.empty())
    {
      EXPECT_EQ(structure[k]->proximalLink, nullptr) << sections[k].name;
    }
  }
}

void ExpectConnectStatements(const std::filesystem::path& hocFile, const HocMorphology& hoc)
{
  std::vector<ConnectStatement> tokenized;
  ASSERT_TRUE(TokenizedConnects(hocFile, tokenized)) << "the tokenizer cannot read the file again";
  ASSERT_EQ(tokenized.size(), hoc.Connects().size());
  for (std::size_t k = 0; k < tokenized.size(); ++k)
  {
    const HocSection& w = hoc.Sections()[static_cast<std::size_t>(hoc.Connects()[k])];
    const ConnectStatement& t = tokenized[k];
    EXPECT_EQ(t.child, w.name);
    EXPECT_EQ(t.parent, w.parent) << w.name;
    // End numbers are compared exactly, since the tokenizer must hand back the numbers that were
    // written.
    EXPECT_EQ(t.childEnd, w.childEnd) << w.name;
    EXPECT_EQ(t.parentEnd, w.parentEnd) << w.name;
  }
}
} // namespace

void ExpectLoaderRebuildsMorphology(const std::filesystem::path& hocFile,
                                    const HocMorphology& hoc, const NeuronReport& neuron)
{
  SCOPED_TRACE("loaded back: " + hocFile.string());
  // Every loaded object lives until the process ends.
  CellLoader& loader = *new CellLoader();
  ::testing::internal::CaptureStdout();
  const int result = loader.LoadHocFile(hocFile.c_str());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 0) << printed;
  ExpectPrintedLines(hocFile, hoc, printed);
  ExpectStructures(loader, hoc);
  ExpectLinks(loader, hoc);
  // This runs after LoadHocFile has finished, because the tokenizer can hold only one open file.
  ExpectConnectStatements(hocFile, hoc);

  const int body = hoc.IndexOf("Cellbody");
  ASSERT_GE(body, 0) << "no Cellbody section";
  // The loader's cellbody must be the structure at the same file position as the Cellbody section.
  EXPECT_EQ(loader.cellbody, *std::next(loader.structures.begin(), body));
  const auto& bodyPoints = hoc.Sections()[static_cast<std::size_t>(body)].points;
  ASSERT_FALSE(bodyPoints.empty()) << "the cell body has no point";
  const bla::Vector<double> position = loader.GetCellbodyPosition();
  ASSERT_EQ(position.length, 3);
  // The position is indexed from 1 and is compared with the first point of the cell body, indexed
  // from 0.
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(Near(position[i], bodyPoints.front()[static_cast<std::size_t>(i - 1)]))
        << "coordinate " << i << " of the cell-body position: " << position[i];

  ASSERT_GE(neuron.maxDistanceFromCellbody, 0.0) << "NEURON gave no largest distance\n"
                                                 << neuron.out << neuron.err;
  const double expected = neuron.maxDistanceFromCellbody;
  // The tolerance is relative, with a floor: an expected distance of 250 allows 0.025, and an
  // expected distance of 0.5 allows 1e-4.
  EXPECT_NEAR(loader.MaximumDistanceFromCellbody(), expected, 1e-4 * std::max(expected, 1.0))
      << "largest distance from the cell body: NEURON " << expected << ", text (double) "
      << LargestDistanceInText(hoc);
}
