/*
 * Checks how compartments record their connections. One table ties neighbour kinds 9 to 34 to unit
 * offsets. SetSon, SetNeigbour and addToConnectionList each store a forward record on the source
 * and a matching reverse record on the partner, and deletion or destruction must remove both ends.
 * The fixture makes one-voxel compartments at level 3 on a shared 8x8x8 cube. A randomized test
 * compares the stores with a model list kept newest first, and ForwardRecords/ReverseRecords check
 * after each step that every record has its twin. Death tests pin the exit code 1 and the exact
 * message when the destructor meets a one-sided record or a store overflows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
class CompartmentConnections : public ::testing::Test
{
protected:
  // Every compartment from Voxel points into this cube; the tests create them as locals, so they
  // are destroyed before the fixture releases the cube.
  std::unique_ptr<DataCube> cube = MakeCube(8, 8, 8);

  // Builds a 1x1x1 box at (x, y, z) on level 3; with a father, the constructor itself adds a kind
  // 35 record to it, and the default position -1 stands for no father.
  std::unique_ptr<Compartment> Voxel(int x, int y, int z, Compartment* father = nullptr,
                                     int position = -1)
  {
    return std::make_unique<Compartment>(cube.get(), 3, Ints(x, y, z), Ints(1, 1, 1), father,
                                         position);
  }
};

// Offset implied by a printed neighbour name: Right/Left on x, Front/Back on
// y, Top/Bottom on z.
ConnectionKinds::Offset OffsetOfName(const std::string& name)
{
  // Each axis word sets its own axis and unmatched words leave 0, so "27= N_BottomFrontRight"
  // gives (1, 1, -1) and a name with no known word gives (0, 0, 0).
  ConnectionKinds::Offset o{0, 0, 0};
  if (name.find("Right") != std::string::npos)
    o.dx = 1;
  if (name.find("Lef") != std::string::npos)
    o.dx = -1;
  if (name.find("Front") != std::string::npos)
    o.dy = 1;
  if (name.find("Back") != std::string::npos)
    o.dy = -1;
  if (name.find("Top") != std::string::npos)
    o.dz = 1;
  if (name.find("Bottom") != std::string::npos)
    o.dz = -1;
  return o;
}
} // namespace

TEST(ConnectionKindTable, EveryNeighbourOffsetMatchesItsPrintedName)
{
  int faces = 0, edges = 0, corners = 0;
  // Kinds 9..34 are the 26 neighbour kinds; each must round-trip through its offset, and its
  // opposite must point back.
  for (int kind = 9; kind <= 34; ++kind)
  {
    std::string text;
    cleartext(kind, text);
    const std::string prefix = std::to_string(kind) + "=";
    // The printed text must begin with "<kind>=", because the name is cut out after that prefix;
    // ASSERT stops the loop before substr runs on a malformed text.
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    // Kind 16 has no name; its offset completes the 26 (1, -1, 1).
    const ConnectionKinds::Offset expected =
        kind == 16 ? ConnectionKinds::Offset{1, -1, 1} : OffsetOfName(text.substr(prefix.size()));
    EXPECT_EQ(o.dx, expected.dx) << text;
    EXPECT_EQ(o.dy, expected.dy) << text;
    EXPECT_EQ(o.dz, expected.dz) << text;
    EXPECT_EQ(ConnectionKinds::KindOfOffset(o.dx, o.dy, o.dz), kind);
    const int opposite = ConnectionKinds::OppositeKind(kind);
    const ConnectionKinds::Offset& back = ConnectionKinds::OffsetOfKind(opposite);
    EXPECT_EQ(back.dx, -o.dx);
    EXPECT_EQ(back.dy, -o.dy);
    EXPECT_EQ(back.dz, -o.dz);
    // Counting the nonzero components sorts the offsets: one for a face, two for an edge, three
    // for a corner, which must come to 6 + 12 + 8 = 26.
    const int nonZero = (o.dx != 0) + (o.dy != 0) + (o.dz != 0);
    faces += nonZero == 1;
    edges += nonZero == 2;
    corners += nonZero == 3;
  }
  EXPECT_EQ(faces, 6);
  EXPECT_EQ(edges, 12);
  EXPECT_EQ(corners, 8);
  // The exported kind lists must agree with the same classification, here checked by the sum of
  // absolute components.
  for (int kind : ConnectionKinds::FaceKinds)
  {
    const auto& o = ConnectionKinds::OffsetOfKind(kind);
    EXPECT_EQ(std::abs(o.dx) + std::abs(o.dy) + std::abs(o.dz), 1) << kind;
  }
  for (int kind : ConnectionKinds::EdgeKinds)
  {
    const auto& o = ConnectionKinds::OffsetOfKind(kind);
    EXPECT_EQ(std::abs(o.dx) + std::abs(o.dy) + std::abs(o.dz), 2) << kind;
  }
  for (int kind : ConnectionKinds::CornerKinds)
  {
    const auto& o = ConnectionKinds::OffsetOfKind(kind);
    EXPECT_EQ(std::abs(o.dx) + std::abs(o.dy) + std::abs(o.dz), 3) << kind;
  }
}

TEST_F(CompartmentConnections, IdsFollowConstructionOrderAndStartStateIsUnreached)
{
  auto a = Voxel(0, 0, 0);
  // Each of the 1000 temporaries takes an id even though it dies at once, so b lands 1001 ids
  // after a and the counter already holds the next id to hand out.
  for (int i = 0; i < 1000; ++i)
    Voxel(1, 1, 1);
  auto b = Voxel(2, 2, 2);
  EXPECT_EQ(b->id, a->id + 1001);
  EXPECT_EQ(Compartment::IDCounter, b->id + 1);
  EXPECT_EQ(a->distance, Compartment::Unreached);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(a->positionInFather, -1);
  EXPECT_EQ(a->level, 3);
  EXPECT_EQ(a->cube, cube.get());
  EXPECT_EQ(a->dim, 3);
  EXPECT_EQ(a->geometryType, CUBE);
  EXPECT_EQ(a->GetLink(), nullptr);
  EXPECT_EQ(a->GetStructure(), nullptr);
}

TEST_F(CompartmentConnections, CompartmentGeometryComesFromTheCube)
{
  auto spaced = MakeCube(4, 4, 4, 0.25);
  // start and size are indexed 1..3, so start[1] is the x of Ints(1, 2, 3).
  Compartment c(spaced.get(), 0, Ints(1, 2, 3), Ints(3, 2, 1), nullptr, -1);
  EXPECT_EQ(c.start[1], 1);
  EXPECT_EQ(c.start[3], 3);
  EXPECT_EQ(c.size[1], 3);
  EXPECT_EQ(c.size[3], 1);
  ASSERT_EQ(c.spacing.length, 3);
  EXPECT_DOUBLE_EQ(c.spacing[2], 0.25);
  // With spacing 0.25 the offset (1, 2, 2) has length sqrt(1 + 4 + 4) * 0.25 = 3 * 0.25 = 0.75.
  EXPECT_DOUBLE_EQ(c.OffsetLength(1, 2, 2), 0.75);
}

TEST_F(CompartmentConnections, SonRecordsItsFatherButFatherRecordsNoSonUntilSetSon)
{
  auto father = Voxel(0, 0, 0);
  // Passing a father with position 3 makes the constructor store kind 35 on the son and its
  // reverse on the father, but not the son link in the father.
  auto son = Voxel(0, 0, 0, father.get(), 3);
  EXPECT_EQ(son->positionInFather, 3);
  ASSERT_EQ(son->connections.Count(), 1);
  EXPECT_EQ(son->GetConnection(35), father.get());
  EXPECT_EQ(son->reverseConnections.Count(), 0);
  EXPECT_EQ(father->connections.Count(), 0);
  ASSERT_EQ(father->reverseConnections.Count(), 1);
  EXPECT_EQ(father->reverseConnections.KindAt(0), 35);
  EXPECT_EQ(father->reverseConnections.PartnerAt(0), son.get());
  EXPECT_EQ(father->GetConnection(3), nullptr);
  // Only SetSon gives the father its forward record for position 3; it returns 0 on success.
  EXPECT_EQ(father->SetSon(son.get(), 3), 0);
  EXPECT_EQ(father->GetConnection(3), son.get());
}

TEST_F(CompartmentConnections, OutOfRangeKindsAndNullPartnersAreRefused)
{
  auto a = Voxel(0, 0, 0);
  auto n = Voxel(1, 0, 0);
  struct Case
  {
    int kind;
    bool neighbour; // SetNeigbour or SetSon
    Compartment* partner;
  };
  // SetNeigbour takes only kinds 9..34 and SetSon only 0..8, and both refuse a null partner; every
  // case here must return 1 and store nothing.
  const Case cases[] = {{8, true, n.get()},  {35, true, n.get()}, {9, false, n.get()},
                        {-1, false, n.get()}, {17, true, nullptr}, {0, false, nullptr},
                        {35, false, n.get()}, {0, true, n.get()}};
  for (const Case& c : cases)
  {
    const int result = c.neighbour ? a->SetNeigbour(c.partner, c.kind) : a->SetSon(c.partner, c.kind);
    EXPECT_EQ(result, 1) << c.kind;
  }
  // addToConnectionList checks no kind range but still refuses a missing partner, whether passed
  // alone or inside a Connection.
  EXPECT_EQ(a->addToConnectionList(17, nullptr), 1);
  Connection toNothing{17, a.get(), nullptr};
  EXPECT_EQ(a->addToConnectionList(toNothing), 1);
  EXPECT_EQ(a->connections.Count(), 0);
  EXPECT_EQ(n->reverseConnections.Count(), 0);
  EXPECT_EQ(a->SetNeigbour(n.get(), 9), 0);
  EXPECT_EQ(a->SetNeigbour(n.get(), 34), 0);
  EXPECT_EQ(a->SetSon(n.get(), 0), 0);
  EXPECT_EQ(a->SetSon(n.get(), 8), 0);
  // Kind 50 is outside both setter ranges, yet addToConnectionList stores it and GetConnection
  // finds it.
  EXPECT_EQ(a->addToConnectionList(50, n.get()), 0);
  EXPECT_EQ(a->GetConnection(50), n.get());
}

TEST_F(CompartmentConnections, DeletingFromEmptyListsOrWithoutAMatchFails)
{
  auto a = Voxel(0, 0, 0);
  auto n = Voxel(1, 0, 0);
  // A deletion must match kind, source and partner exactly; removing from an empty list or with
  // another kind returns 1, a real removal 0.
  Connection c{17, a.get(), n.get()};
  EXPECT_EQ(a->deleteFromConnectionList(c), 1);
  EXPECT_EQ(n->deleteFromReverseConnectionList(c), 1);
  a->SetNeigbour(n.get(), 17);
  Connection otherKind{18, a.get(), n.get()};
  EXPECT_EQ(a->deleteFromConnectionList(otherKind), 1);
  EXPECT_EQ(n->deleteFromReverseConnectionList(otherKind), 1);
  // Each end is removed on its own: the forward record on the source, the reverse record on the
  // partner.
  EXPECT_EQ(a->deleteFromConnectionList(c), 0);
  EXPECT_EQ(n->deleteFromReverseConnectionList(c), 0);
  EXPECT_EQ(a->GetConnection(17), nullptr);
}

TEST_F(CompartmentConnections, GetConnectionAnswersTheNewestRecordOfAKind)
{
  auto c = Voxel(0, 0, 0);
  auto a = Voxel(1, 0, 0);
  auto b = Voxel(2, 0, 0);
  // Records go to the front, so GetConnection returns the most recent partner stored for a kind.
  c->SetNeigbour(a.get(), 18);
  c->SetNeigbour(b.get(), 18);
  EXPECT_EQ(c->GetConnection(18), b.get());
  Connection newest{18, c.get(), b.get()};
  c->deleteFromConnectionList(newest);
  b->deleteFromReverseConnectionList(newest);
  EXPECT_EQ(c->GetConnection(18), a.get());
  c->SetNeigbour(b.get(), 18);
  c->SetNeigbour(a.get(), 18);
  // Deleting the older b record leaves the newer a record in front, so a is still the answer.
  Connection older{18, c.get(), b.get()};
  c->deleteFromConnectionList(older);
  b->deleteFromReverseConnectionList(older);
  EXPECT_EQ(c->GetConnection(18), a.get());
  // Two equal records: removal takes one per call.
  Connection first{18, c.get(), a.get()};
  c->deleteFromConnectionList(first);
  a->deleteFromReverseConnectionList(first);
  EXPECT_EQ(c->GetConnection(18), a.get());
  c->deleteFromConnectionList(first);
  a->deleteFromReverseConnectionList(first);
  EXPECT_EQ(c->GetConnection(18), nullptr);
}

TEST_F(CompartmentConnections, RandomAddsAndDeletesKeepEveryRecordPairedAndNewestFirst)
{
  // Fixed seed, so every run replays the same 4000 steps.
  std::mt19937 rng(20240607);
  std::vector<std::unique_ptr<Compartment>> owned;
  for (int i = 0; i < 12; ++i)
    owned.push_back(Voxel(i % 8, i / 8, 0));
  auto all = [&owned]() {
    std::vector<Compartment*> v;
    for (auto& c : owned)
      v.push_back(c.get());
    return v;
  };
  // Model of each compartment's connections, front (newest) first.
  std::map<const Compartment*, std::vector<std::pair<short, Compartment*>>> model;
  // Uniform integer in 0..n-1.
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

  for (int step = 0; step < 4000; ++step)
  {
    Compartment* from = owned[pick(12)].get();
    Compartment* to = owned[pick(12)].get(); // connections to oneself included
    // op 0..4 adds a record, 5..8 deletes one, 9 replaces a compartment.
    const int op = pick(10);
    auto& list = model[from];
    if (op < 5)
    {
      const short kind = static_cast<short>(pick(36));
      int result;
      // Only op 0..1 goes through the range-checked setters, and only with a matching kind; every
      // other add uses addToConnectionList, which accepts all of 0..35 because the partner is
      // never null.
      if (kind >= 9 && kind <= 34 && op < 2)
        result = from->SetNeigbour(to, kind);
      else if (kind <= 8 && op < 2)
        result = from->SetSon(to, kind);
      else
        result = from->addToConnectionList(kind, to);
      ASSERT_EQ(result, 0);
      // The model mirrors the store by putting each new record at the front.
      list.insert(list.begin(), {kind, to});
    }
    else if (op < 9 && !list.empty())
    {
      // The victim is copied by value, so the Connection stays valid after the model entry is
      // erased.
      const auto victim = list[pick(static_cast<int>(list.size()))];
      Connection c{victim.first, from, victim.second};
      ASSERT_EQ(from->deleteFromConnectionList(c), 0);
      ASSERT_EQ(victim.second->deleteFromReverseConnectionList(c), 0);
      // Equal records are interchangeable, so erasing the first equal model entry leaves the same
      // list as whichever one the store removed.
      list.erase(std::find(list.begin(), list.end(), victim));
    }
    else if (op == 9)
    {
      // Replace a compartment: its records vanish at both ends.
      const int slot = pick(12);
      Compartment* gone = owned[slot].get();
      model.erase(gone);
      for (auto& entry : model)
        entry.second.erase(std::remove_if(entry.second.begin(), entry.second.end(),
                                          [gone](const auto& r) { return r.second == gone; }),
                           entry.second.end());
      // The old compartment is destroyed before its replacement is built in the same slot; the
      // model has already dropped every record that named it.
      owned[slot].reset();
      owned[slot] = Voxel(slot % 8, slot / 8, 0);
    }
    // After every step, each forward record of all twelve compartments must appear as a reverse
    // record as well.
    ASSERT_EQ(ForwardRecords(all()), ReverseRecords(all())) << "step " << step;
  }
  for (auto& c : owned)
  {
    const auto& list = model[c.get()];
    ASSERT_EQ(c->connections.Count(), static_cast<int>(list.size()));
    for (int i = 0; i < c->connections.Count(); ++i)
    {
      // The store's order must equal the model's, newest first.
      EXPECT_EQ(c->connections.KindAt(i), list[i].first);
      EXPECT_EQ(c->connections.PartnerAt(i), list[i].second);
    }
    for (short kind = 0; kind < 36; ++kind)
    {
      auto it = std::find_if(list.begin(), list.end(),
                             [kind](const auto& r) { return r.first == kind; });
      // For each kind 0..35, GetConnection must return the first model entry of that kind, or
      // nullptr when none exists.
      EXPECT_EQ(c->GetConnection(kind), it == list.end() ? nullptr : it->second);
    }
  }
}

TEST_F(CompartmentConnections, DestroyingACompartmentWith26NeighboursAndAFatherLeavesNoRecordOfIt)
{
  auto father = Voxel(0, 0, 0);
  // Position 8 is used on both sides: the constructor links centre to father as kind 35, and
  // SetSon adds father's son record.
  auto centre = Voxel(4, 4, 4, father.get(), 8);
  father->SetSon(centre.get(), 8);
  std::vector<std::unique_ptr<Compartment>> ring;
  std::vector<Compartment*> partners{father.get()};
  for (int kind = 9; kind <= 34; ++kind)
  {
    const auto& o = ConnectionKinds::OffsetOfKind(kind);
    ring.push_back(Voxel(4 + o.dx, 4 + o.dy, 4 + o.dz));
    partners.push_back(ring.back().get());
    centre->SetNeigbour(ring.back().get(), kind);
    // Each neighbour also links back under the opposite kind, so the centre holds 26 forward and
    // 26 reverse neighbour records.
    ring.back()->SetNeigbour(centre.get(), ConnectionKinds::OppositeKind(kind));
  }
  // The partners' records among themselves must survive.
  for (size_t i = 1; i < ring.size(); ++i)
    ring[i]->SetNeigbour(ring[i - 1].get(), 18);
  std::vector<Compartment*> everyone = partners;
  everyone.push_back(centre.get());
  ASSERT_EQ(ForwardRecords(everyone), ReverseRecords(everyone));
  // Snapshot taken before the destruction; the survivors expected afterwards are these records
  // minus those whose third field is the centre.
  const auto before = ForwardRecords(partners);

  const Compartment* gone = centre.get();
  centre.reset();

  for (const Compartment* p : partners)
    EXPECT_EQ(RecordsNaming(*p, gone), 0) << p->id;
  EXPECT_EQ(ForwardRecords(partners), ReverseRecords(partners));
  std::vector<Record> survivors;
  for (const Record& r : before)
    if (std::get<2>(r) != gone)
      survivors.push_back(r);
  EXPECT_EQ(ForwardRecords(partners), survivors);
  // The father's only records involved the centre, so both of its lists must end empty.
  EXPECT_EQ(father->connections.Count(), 0);
  EXPECT_EQ(father->reverseConnections.Count(), 0);
}

TEST_F(CompartmentConnections, ACompartmentConnectedToItselfIsDestroyedCleanly)
{
  auto self = Voxel(0, 0, 0);
  auto other = Voxel(1, 0, 0);
  // Kind 17 to itself twice, plus a kind 35 self record through addToConnectionList: the
  // destructor must clear records whose both ends are the dying compartment, including duplicates.
  self->SetNeigbour(self.get(), 17);
  self->SetNeigbour(other.get(), 18);
  self->SetNeigbour(self.get(), 17);
  other->SetNeigbour(self.get(), 21);
  self->addToConnectionList(35, self.get());
  const Compartment* gone = self.get();
  self.reset();
  EXPECT_EQ(RecordsNaming(*other, gone), 0);
  EXPECT_EQ(other->connections.Count(), 0);
  EXPECT_EQ(other->reverseConnections.Count(), 0);
}

namespace
{
// The reverse record names b as source, but b has no forward record, so destroying a finds no twin
// to remove.
void DestroyWithReverseRecordOfUnconnectedSource(DataCube* cube)
{
  auto a = std::make_unique<Compartment>(cube, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  auto b = std::make_unique<Compartment>(cube, 1, Ints(1, 0, 0), Ints(1, 1, 1), nullptr, -1);
  Connection c{17, b.get(), a.get()};
  a->addToReverseConnectionList(c);
  a.reset();
}

// A reverse record with no source at all.
void DestroyWithReverseRecordWithoutSource(DataCube* cube)
{
  auto a = std::make_unique<Compartment>(cube, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  Connection c{17, nullptr, a.get()};
  a->addToReverseConnectionList(c);
  a.reset();
}

void DestroyWithConnectionLackingItsTwin(DataCube* cube)
{
  auto a = std::make_unique<Compartment>(cube, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  auto b = std::make_unique<Compartment>(cube, 1, Ints(1, 0, 0), Ints(1, 1, 1), nullptr, -1);
  // a holds a forward record whose reverse twin on b is removed by hand before a is destroyed.
  a->SetNeigbour(b.get(), 18);
  Connection twin{18, a.get(), b.get()};
  b->deleteFromReverseConnectionList(twin);
  a.reset();
}
} // namespace

TEST_F(CompartmentConnections, OneSidedRecordsEndTheProcessWhenTheCompartmentIsDestroyed)
{
  // The patterns are anchored with ^ and $, so the whole of stderr must match; each helper runs in
  // a child process, which has to exit with code 1.
  EXPECT_EXIT(DestroyWithReverseRecordOfUnconnectedSource(cube.get()),
              ::testing::ExitedWithCode(1),
              "^I was looking for:\n----Connection----\nKind:17\nFrom:.*\nTo:.*\n"
              "-------------------\nCould not find entry, quit!!!\n$");
  EXPECT_EXIT(DestroyWithReverseRecordWithoutSource(cube.get()), ::testing::ExitedWithCode(1),
              "^ Error Referrence Points EMPTY!!!\n$");
  EXPECT_EXIT(DestroyWithConnectionLackingItsTwin(cube.get()), ::testing::ExitedWithCode(1),
              "^Try to delete from ReverseConnection List!\nI was looking:\n----Connection----\n"
              "Kind:18\n.*Could not find entry, quit!!!\n$");
}

TEST_F(CompartmentConnections, RecordBeyondTheStoreLimitEndsTheProcessSayingSoInsteadOfNoMemory)
{
  // Filling the forward store up to ConnectionStore<true>::MaxRecords succeeds; only the next add
  // must end the child with code 1 and this message.
  EXPECT_EXIT(
      {
        Compartment a(cube.get(), 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
        Compartment b(cube.get(), 1, Ints(1, 0, 0), Ints(1, 1, 1), nullptr, -1);
        for (int i = 0; i < ConnectionStore<true>::MaxRecords; ++i)
          a.addToConnectionList(9, &b);
        a.addToConnectionList(9, &b);
      },
      ::testing::ExitedWithCode(1),
      "^Compartment: a compartment holds at most 32767 connection records in each direction, "
      "quit!\n$");
}
