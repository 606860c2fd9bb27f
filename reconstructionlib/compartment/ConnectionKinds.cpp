/*
 * Fills a 27-cell table, at first use, from each neighbour kind's offset back to its kind, and
 * answers both lookups from it; the centre cell reads -1.
 */
#include "reconstructionlib/compartment/ConnectionKinds.h"

namespace ConnectionKinds
{
namespace
{
struct OffsetTable
{
  int kindOfCell[27];
  OffsetTable()
  {
    for (int& k : kindOfCell)
      k = -1;
    for (int kind = FirstNeighbour; kind <= LastNeighbour; ++kind)
    {
      const Offset& o = OffsetOfKind(kind);
      kindOfCell[(o.dx + 1) * 9 + (o.dy + 1) * 3 + (o.dz + 1)] = kind;
    }
  }
};
const OffsetTable& table()
{
  static const OffsetTable t;
  return t;
}
} // namespace

int KindOfOffset(int dx, int dy, int dz)
{
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || dz < -1 || dz > 1)
    return -1;
  return table().kindOfCell[(dx + 1) * 9 + (dy + 1) * 3 + (dz + 1)];
}

int OppositeKind(int kind)
{
  if (!IsNeighbourKind(kind))
    return -1;
  const Offset& o = OffsetOfKind(kind);
  // Kind 9 has offset (0, 1, 1), so its opposite is the kind of (0, -1, -1), which is kind 28.
  return KindOfOffset(-o.dx, -o.dy, -o.dz);
}
} // namespace ConnectionKinds
