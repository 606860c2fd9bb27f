#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reconstructionlib/CompartmentFixtures.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/compartment/VoxelGrid.h"

namespace
{
// Voxel compartments of a shape in an nx x ny x nz grid, made in voxel order
// with the same ids each time, wired like the finest level either record by
// record or each voxel's records at once.
class WiredShape
{
public:
  WiredShape(int nx, int ny, int nz, const std::vector<bool>& occupied, int firstId)
      : nx(nx), ny(ny), nz(nz), cube(fixtures::MakeCube(nx, ny, nz)),
        gridId(VoxelGrid::Create(nx, ny, nz)), at(occupied.size(), nullptr)
  {
    Compartment::IDCounter = firstId;
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          if (occupied[Index(x, y, z)])
          {
            Compartment* c = new Compartment(cube.get(), 1, fixtures::Ints(x, y, z),
                                             fixtures::Ints(1, 1, 1), nullptr, -1);
            c->connections.UseGrid(gridId, c);
            VoxelGrid::Grid(gridId)->Append(x, y, z, c);
            at[Index(x, y, z)] = c;
            voxels.push_back(c);
          }
  }
  ~WiredShape()
  {
    for (Compartment* c : voxels)
      delete c;
    VoxelGrid::Release(gridId);
  }

  void Wire(bool atOnce)
  {
    for (Compartment* c : voxels)
    {
      if (atOnce)
      {
        ASSERT_TRUE(c->TakesVoxelNeigboursAtOnce());
        ASSERT_TRUE(c->SetVoxelNeigboursAtOnce(NeighbourKinds(c)));
      }
      else
        for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
             ++kind)
          if (Compartment* n = NeighbourOf(c, kind))
          {
            ASSERT_EQ(c->SetOwnNeigbourRecord(n, kind), 0);
          }
    }
    if (!atOnce)
      for (Compartment* c : voxels)
        for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
             ++kind)
          if (Compartment* n = NeighbourOf(c, kind))
          {
            Connection r{static_cast<short>(kind), c, n};
            ASSERT_EQ(n->addToReverseConnectionList(r), 0);
          }
  }

  // Destroys the voxels the mask picks, in voxel order.
  void Destroy(const std::vector<bool>& doomed)
  {
    std::vector<Compartment*> kept;
    for (Compartment* c : voxels)
    {
      if (doomed[Index(c->start[1], c->start[2], c->start[3])])
      {
        at[Index(c->start[1], c->start[2], c->start[3])] = nullptr;
        delete c;
      }
      else
        kept.push_back(c);
    }
    voxels = kept;
  }

  // Every voxel's dump, own and reverse records (kind and partner id, front
  // first) and newest partner of every kind.
  std::string Records() const
  {
    std::ostringstream out;
    for (Compartment* c : voxels)
    {
      out << *c << "\nown";
      for (int i = 0; i < c->connections.Count(); ++i)
        out << " " << c->connections.KindAt(i) << ":" << IdOf(c->connections.PartnerAt(i));
      out << "\nreverse";
      for (int i = 0; i < c->reverseConnections.Count(); ++i)
        out << " " << c->reverseConnections.KindAt(i) << ":"
            << IdOf(c->reverseConnections.PartnerAt(i));
      out << "\nnewest";
      for (short kind = 0; kind < ConnectionKinds::NumberOfKinds; ++kind)
        out << " " << IdOf(c->GetConnection(kind));
      out << "\n";
    }
    return out.str();
  }

  // Voxels and kinds where HasNewestOfKind disagrees with GetConnection.
  std::string HasDisagreements() const
  {
    std::ostringstream out;
    for (Compartment* c : voxels)
      for (short kind = 0; kind < ConnectionKinds::NumberOfKinds; ++kind)
        if (c->connections.HasNewestOfKind(kind) != (c->GetConnection(kind) != nullptr))
          out << c->id << ":" << kind << " ";
    return out.str();
  }

  std::size_t Index(int x, int y, int z) const
  {
    return static_cast<std::size_t>(x + nx * (y + ny * z));
  }

private:
  static int IdOf(const Compartment* c) { return c ? c->id : -1; }
  Compartment* NeighbourOf(const Compartment* c, int kind) const
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const int x = c->start[1] + o.dx, y = c->start[2] + o.dy, z = c->start[3] + o.dz;
    if (x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz)
      return nullptr;
    return at[Index(x, y, z)];
  }
  std::uint64_t NeighbourKinds(const Compartment* c) const
  {
    std::uint64_t kinds = 0;
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
      if (NeighbourOf(c, kind) != nullptr)
        kinds |= std::uint64_t(1) << kind;
    return kinds;
  }

  const int nx, ny, nz;
  std::unique_ptr<DataCube> cube;
  std::uint32_t gridId;
  std::vector<Compartment*> at;
  std::vector<Compartment*> voxels;
};
} // namespace

// Shapes touching the grid's borders, with holes and lone voxels; after the
// wiring and after destroying some voxels (which walks the records from both
// ends) the records at once are the records made one by one, and a store
// says a kind has a record exactly when GetConnection finds one.
TEST(VoxelNeigboursAtOnce, RecordsOrderReverseRecordsAndDumpsAreThoseOfTheWiringRecordByRecord)
{
  using Case = fixtures::OccupancyCase;
  for (const Case& k : {Case{"single voxel", 1, 1, 1, 100}, Case{"full block", 4, 4, 4, 100},
                        Case{"one row", 9, 1, 1, 100}, Case{"dense blob", 6, 5, 4, 80},
                        Case{"sparse blob", 7, 6, 5, 35}})
  {
    SCOPED_TRACE(k.name);
    std::mt19937 rng(11);
    std::vector<bool> occupied, doomed;
    for (int i = 0; i < k.nx * k.ny * k.nz; ++i)
    {
      occupied.push_back(static_cast<int>(rng() % 100) < k.percent);
      doomed.push_back(rng() % 3 == 0);
    }
    const int firstId = Compartment::IDCounter;
    WiredShape oneByOne(k.nx, k.ny, k.nz, occupied, firstId);
    WiredShape atOnce(k.nx, k.ny, k.nz, occupied, firstId);
    oneByOne.Wire(false);
    atOnce.Wire(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(atOnce.Records(), oneByOne.Records());
    EXPECT_EQ(atOnce.HasDisagreements(), "");
    EXPECT_EQ(oneByOne.HasDisagreements(), "");
    oneByOne.Destroy(doomed);
    atOnce.Destroy(doomed);
    EXPECT_EQ(atOnce.Records(), oneByOne.Records());
    EXPECT_EQ(atOnce.HasDisagreements(), "");
    EXPECT_EQ(oneByOne.HasDisagreements(), "");
  }
}

TEST(VoxelNeigboursAtOnce, IsRefusedWithNothingChangedOnceAStoreHoldsRecordsOrForKindsNoNeighbourHas)
{
  auto cube = fixtures::MakeCube(4, 4, 4);
  const std::uint32_t gridId = VoxelGrid::Create(4, 4, 4);
  ASSERT_NE(gridId, VoxelGrid::NoGrid);
  Compartment a(cube.get(), 1, fixtures::Ints(1, 1, 1), fixtures::Ints(1, 1, 1), nullptr, -1);
  Compartment b(cube.get(), 1, fixtures::Ints(2, 1, 1), fixtures::Ints(1, 1, 1), nullptr, -1);
  // Without a grid the own records cannot be read through one.
  EXPECT_FALSE(a.TakesVoxelNeigboursAtOnce());
  EXPECT_FALSE(a.SetVoxelNeigboursAtOnce(std::uint64_t(1) << 18));
  EXPECT_EQ(a.connections.Count(), 0);
  for (Compartment* c : {&a, &b})
  {
    c->connections.UseGrid(gridId, c);
    VoxelGrid::Grid(gridId)->Append(c->start[1], c->start[2], c->start[3], c);
  }
  ASSERT_TRUE(a.TakesVoxelNeigboursAtOnce());
  // Son, father and out-of-range kinds are no neighbours.
  for (int kind : {0, 8, 35, 40, 63})
  {
    EXPECT_FALSE(a.SetVoxelNeigboursAtOnce(std::uint64_t(1) << kind)) << kind;
    EXPECT_EQ(a.connections.Count(), 0);
    EXPECT_EQ(a.reverseConnections.Count(), 0);
  }
  // Kind 18 is the step +x; a record already there refuses the bulk.
  ASSERT_EQ(b.SetNeigbour(&a, 21), 0);
  EXPECT_FALSE(a.SetVoxelNeigboursAtOnce(std::uint64_t(1) << 18));
  EXPECT_EQ(a.connections.Count(), 0);
  EXPECT_EQ(a.reverseConnections.Count(), 1);
  ASSERT_TRUE(b.TakesVoxelNeigboursAtOnce());
  EXPECT_FALSE(b.SetVoxelNeigboursAtOnce(std::uint64_t(1) << 21));
  EXPECT_EQ(b.connections.Count(), 1);
  Connection r{21, &b, &a};
  ASSERT_EQ(b.deleteFromConnectionList(r), 0);
  ASSERT_EQ(a.deleteFromReverseConnectionList(r), 0);
  VoxelGrid::Release(gridId);
}
