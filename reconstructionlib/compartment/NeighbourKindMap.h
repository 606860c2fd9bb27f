#ifndef RECONSTRUCTIONLIB_NEIGHBOURKINDMAP_H
#define RECONSTRUCTIONLIB_NEIGHBOURKINDMAP_H

#include <cstdint>

#include "reconstructionlib/compartment/ConnectionKinds.h"

// Maps a set of neighbour kinds (bit k for kind k, as a gridded store's
// GridKinds) to the union of a 32-bit value per kind, looked up a byte of
// kinds at a time in four small tables rather than kind by kind. Bits of
// other kinds are ignored.
class NeighbourKindMap
{
public:
  // valueOfKind(k) for each neighbour kind k.
  template <class ValueOfKind>
  explicit NeighbourKindMap(ValueOfKind valueOfKind)
  {
    for (int part = 0; part < Parts; ++part)
      for (unsigned byte = 0; byte < 256; ++byte)
      {
        std::uint32_t value = 0;
        for (int i = 0; i < 8; ++i)
        {
          const int kind = ConnectionKinds::FirstNeighbour + part * 8 + i;
          if (((byte >> i) & 1u) != 0 && kind <= ConnectionKinds::LastNeighbour)
            value |= valueOfKind(kind);
        }
        table[part][byte] = value;
      }
  }
  std::uint32_t Of(std::uint64_t kinds) const
  {
    const std::uint64_t k = kinds >> ConnectionKinds::FirstNeighbour;
    return table[0][k & 255u] | table[1][(k >> 8) & 255u] | table[2][(k >> 16) & 255u] |
           table[3][(k >> 24) & 255u];
  }

private:
  static constexpr int Parts = 4; // bytes of the 26 neighbour kinds' bits
  std::uint32_t table[Parts][256];
};

#endif
