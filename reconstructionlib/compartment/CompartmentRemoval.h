#ifndef RECONSTRUCTIONLIB_COMPARTMENTREMOVAL_H
#define RECONSTRUCTIONLIB_COMPARTMENTREMOVAL_H

#include <functional>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"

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

// Erase the record of slot i of c's own (reverse) store at its partner,
// which must hold it; quits the program when it does not.
void EraseOwnRecordAtPartner(Compartment* c, int i, short kind);
void EraseReverseRecordAtPartner(Compartment* c, int i, short kind);

// The same with the walk and the question called directly, for callers
// that ask about every record of many compartments: forEachDoomed(visit)
// calls visit(Compartment*) for each, isDoomed(const DoomedRecord&) answers.
// mayNameSurvivor(c), when given, is false for a doomed compartment whose
// records all name doomed ones: they are not asked about.
template <class Walk, class IsDoomed, class MayNameSurvivor>
void DestroyCompartmentsTogetherWith(const Walk& forEachDoomed, const IsDoomed& isDoomed,
                                     const MayNameSurvivor& mayNameSurvivor)
{
  // First every record at a surviving partner goes, each doomed compartment's
  // in the order its destructor would erase them; nothing is deleted yet, so
  // every partner a record names is alive while it is asked about.
  forEachDoomed([&isDoomed, &mayNameSurvivor](Compartment* c) {
    if (!mayNameSurvivor(c))
      return;
    c->connections.ForEachKindFromFront([&isDoomed, c](int i, short kind) {
      if (!isDoomed(DoomedRecord{c, kind, true, i}))
        EraseOwnRecordAtPartner(c, i, kind);
    });
    c->reverseConnections.ForEachKindFromFront([&isDoomed, c](int i, short kind) {
      if (!isDoomed(DoomedRecord{c, kind, false, i}))
        EraseReverseRecordAtPartner(c, i, kind);
    });
  });
  // The records left name doomed compartments only: they go with their
  // stores, and each destructor finds nothing more to erase.
  forEachDoomed([](Compartment* c) {
    c->reverseConnections.Clear();
    c->connections.Clear();
    delete c;
  });
}

template <class Walk, class IsDoomed>
void DestroyCompartmentsTogetherWith(const Walk& forEachDoomed, const IsDoomed& isDoomed)
{
  DestroyCompartmentsTogetherWith(forEachDoomed, isDoomed, [](const Compartment*) { return true; });
}

#endif
