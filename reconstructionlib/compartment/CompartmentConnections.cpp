#include <cstdlib>
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/CompartmentVoxelSource.h"

int Compartment::IDCounter = 0;

namespace
{
void QuitWithoutMemory()
{
  std::cerr << "Compartment: no memory left for a connection, quit!" << std::endl;
  std::exit(1);
}

// A connection store that cannot grow is full or out of memory.
template <bool KindIndex>
void PushFrontOrQuit(ConnectionStore<KindIndex>& store, short kind, Compartment* partner)
{
  if (!store.PushFront(kind, partner))
  {
    if (store.Full())
      std::cerr << "Compartment: a compartment holds at most "
                << ConnectionStore<KindIndex>::MaxRecords
                << " connection records in each direction, quit!" << std::endl;
    else
      QuitWithoutMemory();
    std::exit(1);
  }
}

// Adds a record in front of c's own connections; its reverse store, which may
// read partners through them, is told first.
void PushOwnRecordOrQuit(Compartment* c, short kind, Compartment* partner)
{
  if (!c->reverseConnections.OwnerRecordChanging(kind))
    QuitWithoutMemory();
  PushFrontOrQuit(c->connections, kind, partner);
}

// Registers {kind, from, to} at both ends: in from's connections and in to's
// reverse connections.
void Register(short kind, Compartment* from, Compartment* to)
{
  PushOwnRecordOrQuit(from, kind, to);
  PushFrontOrQuit(to->reverseConnections, kind, from);
}
} // namespace

bool operator==(const Connection& a, const Connection& b)
{
  return a.kind == b.kind && a.from == b.from && a.to == b.to;
}

int isKindEqual(const Connection& c, short k)
{
  return c.kind == k ? 1 : 0;
}

Compartment::Compartment(const VoxelSourceHandle& source, int level, const Vector<int>& start,
                         const Vector<int>& size, Compartment* father, int positionInFather)
    : CompartmentVolume(),
      id(IDCounter++),
      distance(Unreached),
      flags(0),
      nrOfNeighbours(0)
{
  CompartmentRegistry::Add(this);
  this->start = start;
  reverseConnections.SetOwner(this);
  BindCompartmentToVoxelSource(*this, source, size, level, positionInFather);
  // The son records itself at its father; the father records the son only
  // when SetSon is called.
  if (father != nullptr)
    Register(35, this, father);
}

Compartment::~Compartment()
{
  // A voxel compartment's partners lie scattered in memory: ask for all of
  // them, then for their record blocks, before walking them one by one.
  for (int i = 0; i < reverseConnections.Count(); ++i)
    __builtin_prefetch(reverseConnections.PartnerAt(i));
  for (int i = 0; i < reverseConnections.Count(); ++i)
    if (const Compartment* partner = reverseConnections.PartnerAt(i))
    {
      partner->connections.PrefetchRecords();
      partner->reverseConnections.PrefetchRecords();
    }

  // Each step changes only the partners' stores of the other direction (or,
  // for a connection to itself, this compartment's store of the other
  // direction, which keeps its records, written out or not), so the store
  // being walked keeps its records while walked. The partners' reverse
  // records go first: a mirrored one then no longer reads this compartment
  // through the partner's own record when that record goes.
  for (int i = 0; i < connections.Count(); ++i)
  {
    Connection r{connections.KindAt(i), this, connections.PartnerAt(i)};
    if (r.to->deleteFromReverseConnectionList(r) != 0)
    {
      std::cerr << "Try to delete from ReverseConnection List!" << std::endl;
      std::cerr << "I was looking:" << std::endl;
      std::cerr << r;
      std::cerr << "Could not find entry, quit!!!" << std::endl;
      std::exit(1);
    }
  }
  for (int i = 0; i < reverseConnections.Count(); ++i)
  {
    Connection r{reverseConnections.KindAt(i), reverseConnections.PartnerAt(i), this};
    if (r.from == nullptr)
    {
      std::cerr << " Error Referrence Points EMPTY!!!" << std::endl;
      std::exit(1);
    }
    if (r.from->deleteFromConnectionList(r) != 0)
    {
      std::cerr << "I was looking for:" << std::endl;
      std::cerr << r;
      std::cerr << "Could not find entry, quit!!!" << std::endl;
      std::exit(1);
    }
  }
  CompartmentAsides::Drop(this);
  reverseConnections.Clear();
  connections.Clear();
  shell.ClearLabel();
  CompartmentRegistry::Remove(Handle());
}

int Compartment::SetNeigbour(Compartment* n, int kind)
{
  if (kind < 9 || kind > 34 || n == nullptr)
    return 1;
  Register(static_cast<short>(kind), this, n);
  return 0;
}

int Compartment::SetOwnNeigbourRecord(Compartment* n, int kind)
{
  if (kind < 9 || kind > 34 || n == nullptr)
    return 1;
  PushOwnRecordOrQuit(this, static_cast<short>(kind), n);
  return 0;
}

bool Compartment::SetVoxelNeigboursAtOnce(std::uint64_t kinds)
{
  if (!TakesVoxelNeigboursAtOnce() || connections.Count() != 0 ||
      reverseConnections.Count() != 0)
    return false;
  // The own records go first: the mirrored reverse records read through them.
  // Both stores are empty and of their blockless form, so the second step
  // takes every set of kinds the first one took.
  return connections.SetGridNeighbours(kinds) && reverseConnections.SetMirroredNeighbours(kinds);
}

int Compartment::SetSon(Compartment* son, int kind)
{
  if (kind < 0 || kind > 8 || son == nullptr)
    return 1;
  Register(static_cast<short>(kind), this, son);
  return 0;
}

int Compartment::addToConnectionList(short kind, Compartment* to)
{
  if (to == nullptr)
    return 1;
  Register(kind, this, to);
  return 0;
}

int Compartment::addToConnectionList(Connection& c)
{
  // A record without a partner could never be removed from it again.
  if (c.to == nullptr)
    return 1;
  // The record stands in this compartment's list whatever c.from says; the
  // partner's reverse record keeps c.from.
  PushOwnRecordOrQuit(this, c.kind, c.to);
  PushFrontOrQuit(c.to->reverseConnections, c.kind, c.from);
  return 0;
}

int Compartment::addToReverseConnectionList(Connection& c)
{
  PushFrontOrQuit(reverseConnections, c.kind, c.from);
  return 0;
}

int Compartment::deleteFromConnectionList(Connection& c)
{
  if (c.from != this)
    return 1;
  if (!reverseConnections.OwnerRecordChanging(c.kind))
    QuitWithoutMemory();
  return connections.EraseFirst(c.kind, c.to) ? 0 : 1;
}

int Compartment::deleteFromReverseConnectionList(Connection& c)
{
  if (c.to != this)
    return 1;
  return reverseConnections.EraseFirst(c.kind, c.from) ? 0 : 1;
}
