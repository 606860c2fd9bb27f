#ifndef RECONSTRUCTIONLIB_COMPARTMENTASIDE_H
#define RECONSTRUCTIONLIB_COMPARTMENTASIDE_H

#include "reconstructionlib/compartment/SparseList.h"

class Compartment;
class Link;
class Structure;

// The fields of a compartment that only the walk to the body sets, on the
// few compartments of the skeleton: kept beside the compartments, keyed by
// compartment, so that the millions of others carry no room for them. An
// absent entry reads as zeros and nulls. Used on one thread, as compartments.
struct CompartmentAside
{
  int nrOfPassingThrough = 0;
  int nrOfBifurcation = 0;
  SparseList<Compartment*> passingThrough;
  Link* link = nullptr;
  Structure* structure = nullptr;
};

namespace CompartmentAsides
{
// The entry of c, or null when it has none.
const CompartmentAside* Find(const Compartment* c);
// The entry of c, made on first use; ends the process with status 1 and a
// message when memory ran out.
CompartmentAside& Get(const Compartment* c);
void Drop(const Compartment* c);
} // namespace CompartmentAsides

#endif
