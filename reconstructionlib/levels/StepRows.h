#ifndef RECONSTRUCTIONLIB_STEPROWS_H
#define RECONSTRUCTIONLIB_STEPROWS_H

#include <cstdint>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/levels/DistanceRelaxation.h"

// Neighbour kinds of a gridded compartment, bit k - 9 for kind k: all 26.
constexpr std::uint32_t AllNeighbourKinds = (1u << 26) - 1;

// The steps by row of the neighbourhood: the 3 x 3 rows along x around a
// voxel, each with the kinds (bit k - 9 for kind k) of its up to three
// voxels from dx = -1 to 1. A voxel's partners of one row have consecutive
// ranks: one rank lookup per row finds them all.
struct StepRows
{
  struct Row
  {
    std::int64_t step = 0; // index step to the row's dx = 0 voxel
    std::uint32_t kinds = 0;
    int kindAt[3] = {0, 0, 0}; // kind of dx = -1, 0, 1, or 0 for none
  };
  Row rows[9];
  int rowCount = 0;
  std::uint32_t ownRowKinds = 0; // kinds of the dx = -1 and 1 steps on the own row
  int ownKindAt[2] = {0, 0};
  // Whether the steps lead to all 26 neighbours, and then the weights of
  // the own row's two and of each row's three.
  bool allNeighbours = false;
  int ownWeight[2] = {0, 0};
  int weightAt[9][3] = {};

  StepRows(const VoxelGrid& grid, const RelaxationSteps& steps)
  {
    const std::uint64_t stepKinds = steps.KindMask();
    const int* weightOfKind = steps.weightOfKind;
    Row all[9];
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    {
      if (!((stepKinds >> kind) & 1))
        continue;
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
      const std::uint32_t bit = 1u << (kind - ConnectionKinds::FirstNeighbour);
      if (o.dy == 0 && o.dz == 0)
      {
        ownRowKinds |= bit;
        ownKindAt[o.dx > 0] = kind;
        continue;
      }
      Row& r = all[(o.dy + 1) * 3 + (o.dz + 1)];
      r.step = grid.StepOf(0, o.dy, o.dz);
      r.kinds |= bit;
      r.kindAt[o.dx + 1] = kind;
    }
    for (const Row& r : all)
      if (r.kinds != 0)
        rows[rowCount++] = r;
    allNeighbours = ownKindAt[0] != 0 && ownKindAt[1] != 0 && rowCount == 8;
    for (int side = 0; side < 2; ++side)
      ownWeight[side] = weightOfKind[ownKindAt[side]];
    for (int r = 0; r < rowCount; ++r)
      for (int dx = 0; dx < 3; ++dx)
      {
        allNeighbours = allNeighbours && rows[r].kindAt[dx] != 0;
        weightAt[r][dx] = weightOfKind[rows[r].kindAt[dx]];
      }
  }
};

#endif
