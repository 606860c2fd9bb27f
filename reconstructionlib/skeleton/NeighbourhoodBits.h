#ifndef RECONSTRUCTIONLIB_NEIGHBOURHOODBITS_H
#define RECONSTRUCTIONLIB_NEIGHBOURHOODBITS_H

#include <cstddef>
#include <cstdint>

#include "reconstructionlib/compartment/ConnectionKinds.h"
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
// as a gridded store's GridKinds): the neighbour kinds' bits taken a byte at
// a time from four small tables, not one kind at a time.
class PatternOfKinds
{
public:
  PatternOfKinds()
  {
    for (int part = 0; part < Parts; ++part)
      for (unsigned value = 0; value < 256; ++value)
      {
        uint32_t pattern = 0;
        for (int i = 0; i < 8; ++i)
        {
          const int kind = ConnectionKinds::FirstNeighbour + part * 8 + i;
          if (((value >> i) & 1u) != 0 && kind <= ConnectionKinds::LastNeighbour)
            pattern |= BitOfKind(kind);
        }
        table[part][value] = pattern;
      }
  }
  uint32_t Of(uint64_t kinds) const
  {
    const uint64_t k = kinds >> ConnectionKinds::FirstNeighbour;
    return table[0][k & 255u] | table[1][(k >> 8) & 255u] | table[2][(k >> 16) & 255u] |
           table[3][(k >> 24) & 255u];
  }

private:
  static constexpr int Parts = 4; // bytes of the 26 neighbour kinds' bits
  uint32_t table[Parts][256];
};

#endif
