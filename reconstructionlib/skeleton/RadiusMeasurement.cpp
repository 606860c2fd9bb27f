// Radii along the neuron graph: one per compartment of every structure's path,
// then one for the structure's end compartment.

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

namespace {

// Method 1, the growing ball, is the one every caller uses.
const int kGrowingBall = 1;

}  // namespace

int Structure::measureRadii(double threshold)
{
  // A dendrite ends at the branch point beyond it.
  if (type == 2 && distalLink != nullptr)
    compartment = distalLink->compartment;

  // A missing compartment gets no radius; the HOC writer then finds the
  // radii short and reports the structure instead of writing it.
  for (Compartment* g : geometricComps)
    if (g != nullptr)
      radii.push_back(g->CalculateRadius(threshold, kGrowingBall));
  if (compartment != nullptr)
    radii.push_back(compartment->CalculateRadius(threshold, kGrowingBall));

  if (distalLink != nullptr)
    return distalLink->measureRadii(threshold);
  return 0;
}

int Link::measureRadii(double threshold)
{
  for (Structure* s : distalStructures)
    if (s != nullptr && s->measureRadii(threshold) != 0)
      return 1;
  return 0;
}
