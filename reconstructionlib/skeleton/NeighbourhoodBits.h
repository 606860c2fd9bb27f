#ifndef RECONSTRUCTIONLIB_NEIGHBOURHOODBITS_H
#define RECONSTRUCTIONLIB_NEIGHBOURHOODBITS_H

#include <cstddef>
#include <cstdint>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/NeighbourKindMap.h"
#include "reconstructionlib/skeleton/DeletabilityTable.h"

// Pattern bit (see NeigbourPattern) of the neighbour of each kind.
inline uint32_t BitOfKind(int kind)
{
  const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
  const int cell = (o.dx + 1) * 9 + (o.dy + 1) * 3 + (o.dz + 1);
  return NeigbourPattern::FromCells(1u << cell);
}

template <std::size_t N>
uint32_t BitsOfKinds(const int (&kinds)[N])
{
  uint32_t bits = 0;
  for (int kind : kinds)
    bits |= BitOfKind(kind);
  return bits;
}

// The neighbours AmIABoundaryComp(n) tests, as pattern bits.
struct NeighbourhoodBits
{
  uint32_t faces = BitsOfKinds(ConnectionKinds::FaceKinds);
  uint32_t edges = BitsOfKinds(ConnectionKinds::EdgeKinds);
  uint32_t corners = BitsOfKinds(ConnectionKinds::CornerKinds);
  uint32_t Of(short n) const
  {
    return n == 6 ? faces : (n == 18 ? faces | edges : faces | edges | corners);
  }
};

// The pattern of a set of neighbour kinds given as a mask (bit k for kind k,
// as a gridded store's GridKinds).
class PatternOfKinds : public NeighbourKindMap
{
public:
  PatternOfKinds() : NeighbourKindMap(BitOfKind) {}
};

#endif
