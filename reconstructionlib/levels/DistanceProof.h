#ifndef RECONSTRUCTIONLIB_DISTANCEPROOF_H
#define RECONSTRUCTIONLIB_DISTANCEPROOF_H

#include <cstdint>
#include <list>

#include "reconstructionlib/levels/DistanceRelaxation.h"

class Compartment;

// Whether the distances `compartments` hold are exactly those a relaxation
// from the body gives them after every one of them was set unreached, so
// that the reset and the relaxation would change nothing. With positive
// weights they are when: the body holds 0; every partner of a reached
// compartment is reached and lies no further than the distance plus the
// step's weight; and every reached compartment but the body lies exactly
// that far from one of the compartments whose records lead to it.
// Each step's partner and every compartment of the list must lie on the
// grid (a partner also in the list); false when anything is in doubt, having
// changed nothing. One walk over the list's distances, then one over the
// records in grid order.
bool DistancesAreRelaxed(const Compartment* body, const RelaxationSteps& steps,
                         std::uint32_t gridId, const std::list<Compartment*>& compartments,
                         BitCounting counting = BitCounting::Fastest);

#endif
