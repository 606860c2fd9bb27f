#include "reconstructionlib/compartment/CompartmentRemoval.h"

#include <cstdlib>
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"

namespace
{
[[noreturn]] void QuitWithoutEntry(const Connection& r)
{
  std::cerr << "I was looking for:" << std::endl;
  std::cerr << r;
  std::cerr << "Could not find entry, quit!!!" << std::endl;
  std::exit(1);
}
} // namespace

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
  // First every record at a surviving partner goes, each doomed compartment's
  // in the order its destructor would erase them; nothing is deleted yet, so
  // every partner a record names is alive while it is asked about.
  forEachDoomed([&isDoomed](Compartment* c) {
    for (int i = 0; i < c->connections.Count(); ++i)
    {
      const short kind = c->connections.KindAt(i);
      if (isDoomed({c, kind, true, i}))
        continue;
      Connection r{kind, c, c->connections.PartnerAt(i)};
      if (r.to == c)
        continue;
      if (r.to->deleteFromReverseConnectionList(r) != 0)
      {
        std::cerr << "Try to delete from ReverseConnection List!" << std::endl;
        QuitWithoutEntry(r);
      }
    }
    for (int i = 0; i < c->reverseConnections.Count(); ++i)
    {
      const short kind = c->reverseConnections.KindAt(i);
      if (isDoomed({c, kind, false, i}))
        continue;
      Connection r{kind, c->reverseConnections.PartnerAt(i), c};
      if (r.from == nullptr)
      {
        std::cerr << " Error Referrence Points EMPTY!!!" << std::endl;
        std::exit(1);
      }
      if (r.from == c)
        continue;
      if (r.from->deleteFromConnectionList(r) != 0)
        QuitWithoutEntry(r);
    }
  });
  // The records left name doomed compartments only: they go with their
  // stores, and each destructor finds nothing more to erase.
  forEachDoomed([](Compartment* c) {
    c->reverseConnections.Clear();
    c->connections.Clear();
    delete c;
  });
}
