// Radii along the neuron graph: one per compartment of every structure's path,
// then one for the structure's end compartment.

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"
#include "reconstructionlib/skeleton/GrowingBall.h"

int Structure::measureRadii(double threshold)
{
  // A dendrite ends at the branch point beyond it.
  if (type == 2 && distalLink != nullptr)
    compartment = distalLink->compartment;

  // A missing compartment gets no radius; the HOC writer then finds the
  // radii short and reports the structure instead of writing it. The path's
  // compartments are neighbours: each measurement starts from what the one
  // before found.
  GrowingBallHint hint;
  for (Compartment* g : geometricComps)
    if (g != nullptr)
      radii.push_back(GrowingBallRadius(*g, threshold, hint));
  if (compartment != nullptr)
    radii.push_back(GrowingBallRadius(*compartment, threshold, hint));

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
