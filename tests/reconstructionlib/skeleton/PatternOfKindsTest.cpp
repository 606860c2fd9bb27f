#include <gtest/gtest.h>

#include <string>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/skeleton/NeighbourhoodBits.h"
#include "reconstructionlib/skeleton/Skeletonization.h"
#include "tests/reconstructionlib/LevelFixtures.h"

namespace
{
// The pattern asked partner by partner: the cell of each kind's step holds
// the partner of that kind, if any.
uint32_t PatternOfPartners(Compartment* c)
{
  uint32_t cells = NeigbourPattern::CentreCell;
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
    if (c->GetConnection(static_cast<short>(kind)) != nullptr)
    {
      const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
      cells |= 1u << ((o.dx + 1) * 9 + (o.dy + 1) * 3 + (o.dz + 1));
    }
  return NeigbourPattern::FromCells(cells);
}
} // namespace

// A gridded compartment's pattern is read off its store's kinds by byte
// tables; the pattern must be the one read partner by partner, also where
// the thinning reads it.
TEST(PatternOfKinds, GivesEveryGriddedCompartmentThePatternItsPartnersGive)
{
  const PatternOfKinds patternOfKinds;
  const uint32_t all = NeighbourhoodBits().Of(26);
  for (shapes::Kind kind : {shapes::Kind::Blobs, shapes::Kind::BranchedTubes,
                            shapes::Kind::BodyWithTwigs})
  {
    const levels::FinestLevel level = levels::Finest(shapes::Make(kind, 7));
    int full = 0, partial = 0;
    for (Compartment* c : level.list->compartments)
    {
      ASSERT_NE(c->connections.GridOfRecords(), VoxelGrid::NoGrid) << shapes::Name(kind);
      const uint32_t expected = PatternOfPartners(c);
      EXPECT_EQ(patternOfKinds.Of(c->connections.GridKinds()), expected)
          << shapes::Name(kind) << " at " << c->start[1] << ", " << c->start[2] << ", "
          << c->start[3];
      EXPECT_EQ(Skeletonization::CompartmentToPattern26(c), expected)
          << shapes::Name(kind) << " at " << c->start[1] << ", " << c->start[2] << ", "
          << c->start[3];
      (expected == all ? full : partial) += 1;
    }
    // Both whole neighbourhoods and boundary ones were compared.
    EXPECT_GT(full, 0) << shapes::Name(kind);
    EXPECT_GT(partial, 0) << shapes::Name(kind);
  }
}

TEST(PatternOfKinds, IgnoresKindsThatAreNotNeighbours)
{
  const PatternOfKinds patternOfKinds;
  const uint64_t neighbours = ((uint64_t(1) << (ConnectionKinds::LastNeighbour + 1)) - 1) &
                              ~((uint64_t(1) << ConnectionKinds::FirstNeighbour) - 1);
  EXPECT_EQ(patternOfKinds.Of(~neighbours), 0u);
  EXPECT_EQ(patternOfKinds.Of(~uint64_t(0)), NeighbourhoodBits().Of(26));
}
