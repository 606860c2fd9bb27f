/*
 * Reduces a known SWC tree and a traced HOC tree to the same TreeSummary so the tests can compare
 * them. The known tree is read point by point, and each dendrite point adds the segment to its
 * parent. The traced tree is read section by section, and each section other than the root adds
 * its polyline.
 */
#include "TreeMeasures.h"

#include <algorithm>
#include <cmath>

double Distance(const Point3& a, const Point3& b)
{
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

TreeSummary SummarizeKnownTree(const SwcMorphology& tree, const std::vector<int>& dendriteTypes,
                               double minTipDistance)
{
  TreeSummary s;
  const auto& points = tree.Points();
  auto isDendrite = [&](std::size_t i) {
    return std::find(dendriteTypes.begin(), dendriteTypes.end(), points[i].type) !=
           dendriteTypes.end();
  };
  auto at = [&](std::size_t i) { return Point3{points[i].x, points[i].y, points[i].z}; };
  const auto children = tree.ChildIndices();
  const Point3 root = at(0);
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    if (!isDendrite(i))
      continue;
    const int parent = tree.ParentIndex(i);
    if (parent < 0)
      continue;
    s.totalLength += Distance(at(i), at(static_cast<std::size_t>(parent)));
    // A dendrite point whose parent has another type, such as the soma of type 1, starts a
    // dendrite, so each such point counts as one primary dendrite.
    if (!isDendrite(static_cast<std::size_t>(parent)))
      ++s.primaryDendrites;
    int dendriteChildren = 0;
    for (int c : children[i])
      dendriteChildren += isDendrite(static_cast<std::size_t>(c)) ? 1 : 0;
    if (dendriteChildren >= 2)
      ++s.branchPoints;
    // Only dendrite children count, so a point whose children all have other types is still a tip.
    // Tips closer than minTipDistance to point 0 are dropped.
    if (dendriteChildren == 0 && Distance(at(i), root) >= minTipDistance)
    {
      ++s.terminations;
      s.tips.push_back({at(i), points[i].radius});
    }
  }
  return s;
}

TreeSummary SummarizeTracedTree(const HocMorphology& hoc)
{
  TreeSummary s;
  for (const HocSection& section : hoc.Sections())
  {
    if (section.parent.empty())
    {
      // The root section's children are the dendrites that leave the body, and the root itself
      // adds no length.
      s.primaryDendrites += static_cast<int>(section.children.size());
      continue;
    }
    for (std::size_t k = 1; k < section.points.size(); ++k)
    {
      const auto& a = section.points[k - 1];
      const auto& b = section.points[k];
      s.totalLength += Distance({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
    }
    if (section.children.size() >= 2)
      ++s.branchPoints;
    if (section.children.empty())
    {
      ++s.terminations;
      if (!section.points.empty())
      {
        const auto& tip = section.points.back();
        s.tips.push_back({{tip[0], tip[1], tip[2]}, 0.0});
      }
    }
  }
  return s;
}
