/*
 * Tests MutualPatternCheck against a plain map-based check of the same rule: each set bit of a
 * compartment's 26-neighbour pattern must name a compartment one index step of that kind away
 * whose pattern names it back. Filled builds random layouts keyed by linear grid index. A set of
 * disturbances either breaks the rule or keeps it. Check feeds the class every compartment in
 * descending index order before asking Holds. Further tests show that out-of-order feeding fails
 * and which grid sizes Fits accepts.
 */
#include "reconstructionlib/skeleton/MutualPatternCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/skeleton/NeighbourhoodBits.h"

namespace
{
// Compartments on a grid of nx * ny * nz voxels: pattern by grid index.
struct Layout
{
  int nx, ny, nz;
  // Keys are x + nx * (y + ny * z), with one entry per present compartment.
  std::map<std::int64_t, std::uint32_t> patterns;
  std::int64_t Step(const ConnectionKinds::Offset& o) const
  {
    // Index distance of a step; e.g. with nx = 5 and ny = 4, the step (1, -1, 1) is 1 + 5 * (-1 +
    // 4) = 16.
    return o.dx + std::int64_t(nx) * (o.dy + std::int64_t(ny) * o.dz);
  }
};

// Every voxel with probability `fill`, each naming all its neighbours inside
// the grid that are there too.
Layout Filled(int nx, int ny, int nz, double fill, unsigned seed)
{
  Layout l{nx, ny, nz, {}};
  // A fixed seed makes each layout the same on every run.
  std::mt19937 random(seed);
  std::bernoulli_distribution there(fill);
  std::vector<bool> occupied(static_cast<std::size_t>(nx) * ny * nz);
  for (std::size_t i = 0; i < occupied.size(); ++i)
    occupied[i] = there(random);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
      {
        const std::int64_t at = x + std::int64_t(nx) * (y + std::int64_t(ny) * z);
        if (!occupied[static_cast<std::size_t>(at)])
          continue;
        std::uint32_t pattern = 0;
        for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
             ++kind)
        {
          const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
          const int X = x + o.dx, Y = y + o.dy, Z = z + o.dz;
          // Bounds are checked on coordinates because an index step alone would wrap from one row
          // or plane into the next.
          if (X >= 0 && X < nx && Y >= 0 && Y < ny && Z >= 0 && Z < nz &&
              occupied[static_cast<std::size_t>(at + l.Step(o))])
            pattern |= BitOfKind(kind);
        }
        l.patterns[at] = pattern;
      }
  return l;
}

// The check written out: every bit names a compartment one step of its kind
// away, whose pattern names this one back.
bool NameEachOtherBack(const Layout& l)
{
  // The lookup goes by index step with no bounds check, so the row-end case below counts as mutual
  // here too.
  for (const auto& [at, pattern] : l.patterns)
    for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
      if (pattern & BitOfKind(kind))
      {
        const auto n = l.patterns.find(at + l.Step(ConnectionKinds::OffsetOfKind(kind)));
        if (n == l.patterns.end() ||
            !(n->second & BitOfKind(ConnectionKinds::OppositeKind(kind))))
          return false;
      }
  return true;
}

bool Check(const Layout& l)
{
  // The class is given the row and plane strides, nx and nx * ny.
  MutualPatternCheck check(l.nx, std::int64_t(l.nx) * l.ny);
  // Compartments go in from the highest index down; the second test shows that other orders fail.
  for (auto it = l.patterns.rbegin(); it != l.patterns.rend(); ++it)
    check.Add(it->first, it->second);
  return check.Holds();
}

int KindOfOffset(int dx, int dy, int dz)
{
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    if (o.dx == dx && o.dy == dy && o.dz == dz)
      return kind;
  }
  // -1 means no neighbour kind has that offset.
  return -1;
}

// The n-th compartment in grid order (n taken modulo their number).
std::map<std::int64_t, std::uint32_t>::iterator Nth(Layout& l, std::size_t n)
{
  auto it = l.patterns.begin();
  // n wraps modulo the number of compartments, so any number picks one; the layout must not be
  // empty.
  std::advance(it, static_cast<std::ptrdiff_t>(n % l.patterns.size()));
  return it;
}
} // namespace

TEST(MutualPatternCheck, AgreesWithTheWrittenOutCheckOnDisturbedPatterns)
{
  // Each disturbance changes one compartment (picked by a number) of a
  // filled layout; `mutual` is what the check must answer.
  struct Case
  {
    std::string name;
    std::function<void(Layout&, std::size_t)> disturb;
    bool mutual;
  };
  const std::vector<Case> cases = {
      {"none", [](Layout&, std::size_t) {}, true},
      {"one bit dropped one way",
       [](Layout& l, std::size_t n) {
         auto it = Nth(l, n);
         // Compartments with no bits are skipped by moving on to the next number.
         while (it->second == 0)
           it = Nth(l, ++n);
         // Clears the lowest set bit, e.g. 0b10100 & 0b10011 = 0b10000, so that neighbour's bit
         // back to here goes unanswered.
         it->second &= it->second - 1;
       },
       false},
      {"a neighbour that is not there, named from above or below",
       [](Layout& l, std::size_t n) {
         for (;; ++n)
         {
           auto it = Nth(l, n);
           for (int kind = ConnectionKinds::FirstNeighbour;
                kind <= ConnectionKinds::LastNeighbour; ++kind)
             if (!l.patterns.count(it->first + l.Step(ConnectionKinds::OffsetOfKind(kind))))
             {
               it->second |= BitOfKind(kind);
               return;
             }
         }
       },
       false},
      {"a compartment that names none and is named by none",
       [](Layout& l, std::size_t) {
         // Index nx * ny * nz lies past the grid, where no pattern from Filled points; an empty
         // pattern keeps the rule.
         l.patterns[std::int64_t(l.nx) * l.ny * l.nz] = 0;
       },
       true},
      {"a pair dropping each other both ways",
       [](Layout& l, std::size_t n) {
         for (;; ++n)
         {
           auto it = Nth(l, n);
           if (it->second == 0)
             continue;
           // The lowest set bit is matched to its kind and cleared on both sides, so the pair
           // stays consistent.
           const int bit = __builtin_ctz(it->second);
           for (int kind = ConnectionKinds::FirstNeighbour;
                kind <= ConnectionKinds::LastNeighbour; ++kind)
             if (BitOfKind(kind) == (1u << bit))
             {
               it->second &= ~BitOfKind(kind);
               l.patterns[it->first + l.Step(ConnectionKinds::OffsetOfKind(kind))] &=
                   ~BitOfKind(ConnectionKinds::OppositeKind(kind));
               return;
             }
         }
       },
       true},
      {"an x neighbour named both ways across the end of a row",
       [](Layout& l, std::size_t) {
         // The last voxel of the first row and the first of the next lie
         // one apart by index; the check goes by index steps.
         l.patterns[l.nx - 1] |= BitOfKind(KindOfOffset(1, 0, 0));
         l.patterns[l.nx] |= BitOfKind(KindOfOffset(-1, 0, 0));
       },
       true},
  };
  // Small and sparse; and planes wider than the window's first size.
  struct Grid
  {
    int nx, ny, nz;
    double fill;
  };
  // Three grids, six cases and six seeds give 108 runs; seed * 7919 picks the compartment to
  // disturb.
  for (const Grid g : {Grid{5, 4, 4, 0.6}, Grid{3, 3, 5, 0.8}, Grid{40, 40, 3, 0.95}})
    for (const Case& c : cases)
      for (unsigned seed = 1; seed <= 6; ++seed)
      {
        Layout l = Filled(g.nx, g.ny, g.nz, g.fill, seed);
        c.disturb(l, seed * 7919u);
        const std::string what = c.name + " on " + std::to_string(g.nx) + "x" +
                                 std::to_string(g.ny) + " seed " + std::to_string(seed);
        // This first confirms that the disturbance gives the intended answer, so a failure on the
        // next line lies with the class.
        ASSERT_EQ(NameEachOtherBack(l), c.mutual) << what;
        EXPECT_EQ(Check(l), c.mutual) << what;
      }
}

TEST(MutualPatternCheck, CompartmentsOutOfDescendingOrderFailTheCheck)
{
  const Layout l = Filled(5, 4, 3, 0.7, 3);
  ASSERT_TRUE(NameEachOtherBack(l));
  std::vector<std::pair<std::int64_t, std::uint32_t>> fed(l.patterns.rbegin(), l.patterns.rend());
  for (const std::size_t swapped : {std::size_t(0), fed.size() / 2, fed.size() - 2})
  {
    auto order = fed;
    // Swapping one adjacent pair at the front, middle or end breaks the descending order.
    std::swap(order[swapped], order[swapped + 1]);
    MutualPatternCheck check(l.nx, std::int64_t(l.nx) * l.ny);
    for (const auto& [at, pattern] : order)
      check.Add(at, pattern);
    EXPECT_FALSE(check.Holds()) << "swapped at " << swapped;
  }
}

TEST(MutualPatternCheck, FitsOnlyGridsOfAtLeastThreeVoxelsAlongXAndY)
{
  // The second argument is the plane size nx * ny. 9 / 3 gives three rows; (2, 8) has only two
  // voxels along x, and 10 / 5 gives only two rows.
  EXPECT_TRUE(MutualPatternCheck::Fits(3, 9));
  EXPECT_FALSE(MutualPatternCheck::Fits(2, 8));
  EXPECT_FALSE(MutualPatternCheck::Fits(5, 10));
}
