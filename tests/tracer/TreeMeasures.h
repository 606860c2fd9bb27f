#ifndef TESTS_TRACER_TREEMEASURES_H
#define TESTS_TRACER_TREEMEASURES_H

#include <array>
#include <vector>

#include "HocMorphology.h"
#include "tracer/sample/SwcMorphology.h"

using Point3 = std::array<double, 3>;

struct TipPoint
{
  Point3 position;
  double radius; // 0 for traced tips
};

// What a tree means for the tests, in micrometres of the stack.
struct TreeSummary
{
  int terminations = 0;
  int branchPoints = 0;     // branching away from the cell body
  int primaryDendrites = 0; // dendrites leaving the cell body
  double totalLength = 0.0; // dendrites, measured from the body centre
  std::vector<TipPoint> tips;
};

// The known tree: the points of the dendrite types below a soma (type 1)
// or root. Terminations closer than minTipDistance to the root point are
// left out, as the tracer leaves them out.
TreeSummary SummarizeKnownTree(const SwcMorphology& tree, const std::vector<int>& dendriteTypes,
                               double minTipDistance = 0.0);
// The traced tree: every section but the root is a piece of dendrite.
TreeSummary SummarizeTracedTree(const HocMorphology& hoc);

double Distance(const Point3& a, const Point3& b);

#endif
