/*
 * Finds and records a compartment's neighbours among boxes split into sons, and answers questions
 * over those records. FindAndSetMyNeigbours6 sets the six face records from the father's son and
 * neighbour records. FindAndSetMyNeigbours27 composes edge and corner records from face records,
 * so it needs the face records of this compartment and its neighbours first.
 * AmIASingleOrDoIHaveNeigbours reads its partners' STRUCTUREONMYSURFACE, so their surface test
 * must run before it.
 */
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/BitCount.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"

namespace
{
constexpr int Father = ConnectionKinds::Father;
constexpr short FirstNeighbour = ConnectionKinds::FirstNeighbour;
constexpr short LastNeighbour = ConnectionKinds::LastNeighbour;
} // namespace

// Without a Father record the program exits. Kind -1 gives the father's son record numbered son, a
// brother. Any other kind looks up the father's neighbour of that kind and then its son numbered
// son; when that neighbour has no such son, the neighbour itself is returned.
Compartment* Compartment::GetNeigbourThrouhPositionIdentifier(int kind, int son)
{
  Compartment* father = GetConnection(Father);
  if (father == nullptr)
  {
    std::cerr << "Cant find father, quit!!!" << std::endl;
    std::exit(1);
  }
  if (kind == -1)
    return father->GetConnection(static_cast<short>(son));
  Compartment* n = father->GetConnection(static_cast<short>(kind));
  if (n == nullptr)
    return nullptr;
  // A neighbour of the father that was not split serves whole.
  Compartment* nephew = n->GetConnection(static_cast<short>(son));
  return nephew != nullptr ? nephew : n;
}

int Compartment::FindAndSetMyNeigbours6()
{
  // Positions outside 0..8 set nothing and return 0.
  if (positionInFather < 0 || positionInFather > 8)
    return 0;
  // A single son covers the whole father: it is on the upper side of every axis.
  const int p = positionInFather == 8 ? 7 : positionInFather;
  // Bits 0, 1 and 2 mark the upper side on the first, second and third axis. For p = 5: kind 21 is
  // brother 4, kind 17 is brother 1 and kind 20 is brother 7, while kinds 18, 34 and 25 are found
  // across the father at sons 4, 1 and 7.
  const bool upperX = (p & 1) != 0;
  const bool upperY = (p & 2) != 0;
  const bool upperZ = (p & 4) != 0;
  // Both helpers return null where no compartment is found, and SetNeigbour then adds no record
  // for that side.
  auto brother = [this](int number) { return GetNeigbourThrouhPositionIdentifier(-1, number); };
  auto across = [this](int kind, int number) {
    return GetNeigbourThrouhPositionIdentifier(kind, number);
  };

  // On each axis one side is the brother in the same father, the other the
  // compartment across the father's face. Order of kinds: 25, 21, 20, 18, 17, 34.
  SetNeigbour(upperY ? brother(p ^ 2) : across(25, p ^ 2), 25);
  SetNeigbour(upperX ? brother(p ^ 1) : across(21, p ^ 1), 21);
  SetNeigbour(upperY ? across(20, p ^ 2) : brother(p ^ 2), 20);
  SetNeigbour(upperX ? across(18, p ^ 1) : brother(p ^ 1), 18);
  SetNeigbour(upperZ ? brother(p ^ 4) : across(17, p ^ 4), 17);
  SetNeigbour(upperZ ? across(34, p ^ 4) : brother(p ^ 4), 34);
  return 0;
}

int Compartment::FindAndSetMyNeigbours27()
{
  // Every edge and corner kind is the composition of the faces in its name.
  SetNeigbour(NeigbourOfNeigbour(17, 25), 9);
  SetNeigbour(NeigbourOfNeigbour(17, 20), 10);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(17, 25, 18), 11);
  SetNeigbour(NeigbourOfNeigbour(17, 18), 12);
  SetNeigbour(NeigbourOfNeigbour(17, 21), 13);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(17, 25, 21), 14);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(17, 20, 21), 15);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(17, 20, 18), 16);
  SetNeigbour(NeigbourOfNeigbour(25, 18), 19);
  SetNeigbour(NeigbourOfNeigbour(25, 21), 22);
  SetNeigbour(NeigbourOfNeigbour(20, 21), 23);
  SetNeigbour(NeigbourOfNeigbour(20, 18), 24);
  SetNeigbour(NeigbourOfNeigbour(34, 18), 26);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(34, 25, 18), 27);
  SetNeigbour(NeigbourOfNeigbour(34, 20), 28);
  SetNeigbour(NeigbourOfNeigbour(34, 21), 29);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(34, 25, 21), 30);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(34, 20, 21), 31);
  SetNeigbour(NeigbourOfNeigbourOfNeigbour(34, 20, 18), 32);
  SetNeigbour(NeigbourOfNeigbour(34, 25), 33);
  return 0;
}

// With a = 17 and b = 25, if a kind-17 partner exists but has no kind-25 record, the answer is
// null, even when the kind-25 partner has a kind-17 record.
Compartment* Compartment::NeigbourOfNeigbour(short a, short b) const
{
  // The first step that exists decides; the other order is not tried then.
  if (Compartment* n = GetConnection(a))
    return n->GetConnection(b);
  if (Compartment* n = GetConnection(b))
    return n->GetConnection(a);
  return nullptr;
}

// The three first steps are tried in turn. The next one is tried only when the two steps after the
// current one give null.
Compartment* Compartment::NeigbourOfNeigbourOfNeigbour(short a, short b, short c) const
{
  if (Compartment* n = GetConnection(a))
    if (Compartment* r = n->NeigbourOfNeigbour(b, c))
      return r;
  if (Compartment* n = GetConnection(b))
    if (Compartment* r = n->NeigbourOfNeigbour(a, c))
      return r;
  if (Compartment* n = GetConnection(c))
    if (Compartment* r = n->NeigbourOfNeigbour(a, b))
      return r;
  return nullptr;
}

// Tries every ordered pair of neighbour kinds, n² lookups for n kinds. Returns 1 at the first
// compartment found whose distance is larger than this one's.
int Compartment::isTheDistanceFromASecondOrderNeigbourBigger() const
{
  for (short a = FirstNeighbour; a <= LastNeighbour; ++a)
    for (short b = FirstNeighbour; b <= LastNeighbour; ++b)
    {
      const Compartment* n = NeigbourOfNeigbour(a, b);
      if (n != nullptr && n->distance > distance)
        return 1;
    }
  return 0;
}

// Works the same way over every ordered triple, which is n³ lookups.
int Compartment::isTheDistanceFromAThirdNeigbourBigger() const
{
  for (short a = FirstNeighbour; a <= LastNeighbour; ++a)
    for (short b = FirstNeighbour; b <= LastNeighbour; ++b)
      for (short c = FirstNeighbour; c <= LastNeighbour; ++c)
      {
        const Compartment* n = NeigbourOfNeigbourOfNeigbour(a, b, c);
        if (n != nullptr && n->distance > distance)
          return 1;
      }
  return 0;
}

// For n other than 6, 18 or 26, returns 1 and leaves flags and count untouched. Otherwise the
// count starts at n and drops by one for each face, edge or corner record that is asked for but
// missing.
int Compartment::AmIABoundaryComp(short n)
{
  if (n != 6 && n != 18 && n != 26)
    return 1;
  flags &= ~BOUNDARYCOMP;
  nrOfNeighbours = n;
  if (connections.GridOfRecords() != VoxelGrid::NoGrid)
  {
    // A gridded store's kind bits say which records it has.
    using namespace ConnectionKinds;
    const std::uint64_t asked = FaceMask | (n >= 18 ? EdgeMask : 0) | (n == 26 ? CornerMask : 0);
    // For n = 18 with two face kinds absent from the grid, the count becomes 16 and BOUNDARYCOMP
    // is set.
    const std::uint64_t missing = asked & ~connections.GridKinds();
    if (missing != 0)
    {
      flags |= BOUNDARYCOMP;
      nrOfNeighbours = n - BitCount(missing);
    }
    return 0;
  }
  // Without a grid, each kind is tested through its newest record, with one decrement for each
  // absent kind.
  auto test = [this](int kind) {
    if (!connections.HasNewestOfKind(static_cast<short>(kind)))
    {
      flags |= BOUNDARYCOMP;
      --nrOfNeighbours;
    }
  };
  for (int kind : ConnectionKinds::FaceKinds)
    test(kind);
  if (n >= 18)
    for (int kind : ConnectionKinds::EdgeKinds)
      test(kind);
  if (n == 26)
    for (int kind : ConnectionKinds::CornerKinds)
      test(kind);
  return 0;
}

// SINGLE stays set unless a partner whose record kind lies between FirstNeighbour and
// LastNeighbour has STRUCTUREONMYSURFACE.
int Compartment::AmIASingleOrDoIHaveNeigbours()
{
  flags |= SINGLE;
  for (int i = 0; i < connections.Count(); ++i)
  {
    const short kind = connections.KindAt(i);
    if (kind >= FirstNeighbour && kind <= LastNeighbour &&
        (connections.PartnerAt(i)->flags & STRUCTUREONMYSURFACE) != 0)
    {
      flags &= ~SINGLE;
      break;
    }
  }
  return 0;
}

// At the end, STRUCTUREONMYSURFACE is set when any surface voxel exceeds threshold. LOCKED stays
// set only when every surface voxel does, so a voxel equal to threshold clears it. Edge voxels are
// visited more than once, which changes nothing, because each visit only sets or clears a flag.
int Compartment::IsThereStructureOnMySurface(double threshold)
{
  flags &= ~STRUCTUREONMYSURFACE;
  flags |= LOCKED;
  auto visit = [this, threshold](int x, int y, int z) {
    if (static_cast<double>((*this)(x, y, z)) > threshold)
      flags |= STRUCTUREONMYSURFACE;
    else
      flags &= ~LOCKED;
  };
  // A 2-D box is one plane thick.
  const int sx = size[1];
  const int sy = size[2];
  const int sz = dim == 2 ? 1 : size[3];
  for (int i = 0; i < sx; ++i)
    for (int j = 0; j < sy; ++j)
    {
      visit(i, j, sz - 1);
      visit(i, j, 0);
    }
  for (int i = 0; i < sz; ++i)
    for (int j = 0; j < sy; ++j)
    {
      visit(sx - 1, j, i);
      visit(0, j, i);
    }
  for (int i = 0; i < sx; ++i)
    for (int j = 0; j < sz; ++j)
    {
      visit(i, sy - 1, j);
      visit(i, 0, j);
    }
  return 0;
}

int Compartment::IsPointInCompartment(int x, int y, int z) const
{
  const int p[4] = {0, x, y, z};
  // A 2-D box has no third axis to test.
  const int axes = dim == 2 ? 2 : 3;
  bool atStart = true;
  bool inside = true;
  for (int i = 1; i <= axes; ++i)
  {
    // In 64 bits: a point near the int limits must not overflow the offset.
    const std::int64_t offset = static_cast<std::int64_t>(p[i]) - start[i];
    atStart = atStart && offset == 0;
    inside = inside && offset >= 0 && offset < size[i];
  }
  return (atStart || inside) ? 1 : 0;
}

int Compartment::IsPointInCompartment(Vector<int> p) const
{
  // For a 2-D compartment, p[3] is never read.
  return IsPointInCompartment(p[1], p[2], dim == 2 ? 0 : p[3]);
}
