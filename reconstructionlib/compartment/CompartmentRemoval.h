#ifndef RECONSTRUCTIONLIB_COMPARTMENTREMOVAL_H
#define RECONSTRUCTIONLIB_COMPARTMENTREMOVAL_H

#include <functional>
#include <vector>

class Compartment;

// Destroys compartments together, leaving every other compartment as
// deleting them one by one would: each survivor loses the same records, and
// as a store's records keep their order whichever others go first, the
// order of the doomed compartments is free (pass the one that suits the
// memory best). The records between two doomed compartments are not erased:
// they go with both ends. isDoomed(record) says whether the partner of a
// doomed compartment's record is doomed too; it is asked only while every
// compartment is alive, and before the partner is looked up (Partner() looks
// it up when the answer needs it).
struct DoomedRecord
{
  const Compartment* owner; // the doomed compartment
  short kind;               // the record's kind
  bool own;                 // the owner's own record, else a reverse one
  int slot;                 // its place in the owner's store, from the front
  const Compartment* Partner() const;
};
void DestroyCompartmentsTogether(const std::vector<Compartment*>& doomed,
                                 const std::function<bool(const DoomedRecord&)>& isDoomed);
// The same for the compartments forEachDoomed(visit) passes to visit, which
// it must pass in the same order each time (it is called twice): no list of
// them need be held.
using DoomedWalk = std::function<void(const std::function<void(Compartment*)>&)>;
void DestroyCompartmentsTogether(const DoomedWalk& forEachDoomed,
                                 const std::function<bool(const DoomedRecord&)>& isDoomed);

#endif
