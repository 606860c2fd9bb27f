/*
 * Deletes groups of compartments and, at each surviving partner, erases the mirror of every record
 * that named a doomed one. Both public overloads lead into the template
 * DestroyCompartmentsTogetherWith. The two Erase helpers end the process with status 1 when the
 * mirror record is missing.
 */
#include "reconstructionlib/compartment/CompartmentRemoval.h"

#include <cstdlib>
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"

namespace
{
// Prints the record that was sought, then exits with status 1.
[[noreturn]] void QuitWithoutEntry(const Connection& r)
{
  std::cerr << "I was looking for:" << std::endl;
  std::cerr << r;
  std::cerr << "Could not find entry, quit!!!" << std::endl;
  std::exit(1);
}
} // namespace

// The slot indexes whichever store the record lives in, the owner's own store or its reverse one.
const Compartment* DoomedRecord::Partner() const
{
  return own ? owner->connections.PartnerAt(slot) : owner->reverseConnections.PartnerAt(slot);
}

void DestroyCompartmentsTogether(const std::vector<Compartment*>& doomed,
                                 const std::function<bool(const DoomedRecord&)>& isDoomed)
{
  DestroyCompartmentsTogether(
      [&doomed](const std::function<void(Compartment*)>& visit) {
        for (Compartment* c : doomed)
          visit(c);
      },
      isDoomed);
}

void DestroyCompartmentsTogether(const DoomedWalk& forEachDoomed,
                                 const std::function<bool(const DoomedRecord&)>& isDoomed)
{
  DestroyCompartmentsTogetherWith(
      [&forEachDoomed](auto&& visit) {
        // Wraps the template's visitor as a std::function, the type forEachDoomed takes.
        forEachDoomed(std::function<void(Compartment*)>(visit));
      },
      isDoomed);
}

void EraseOwnRecordAtPartner(Compartment* c, int i, short kind)
{
  Connection r{kind, c, c->connections.PartnerAt(i)};
  // A record from c to itself has its mirror in c's own reverse store, which goes with c, so
  // nothing is erased at a partner.
  if (r.to == c)
    return;
  if (r.to->deleteFromReverseConnectionList(r) != 0)
  {
    std::cerr << "Try to delete from ReverseConnection List!" << std::endl;
    QuitWithoutEntry(r);
  }
}

void EraseReverseRecordAtPartner(Compartment* c, int i, short kind)
{
  // The reverse record runs from the partner to c; a null partner ends the process with status 1.
  Connection r{kind, c->reverseConnections.PartnerAt(i), c};
  if (r.from == nullptr)
  {
    std::cerr << " Error Referrence Points EMPTY!!!" << std::endl;
    std::exit(1);
  }
  if (r.from == c)
    return;
  if (r.from->deleteFromConnectionList(r) != 0)
    QuitWithoutEntry(r);
}
