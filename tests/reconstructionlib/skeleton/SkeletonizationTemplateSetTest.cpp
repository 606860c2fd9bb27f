/*
 * Checks the skeletonization template sets against plain reference computations. Each set's
 * template list is compared entry by entry with a brute-force expansion of its base templates. The
 * first-match answers of the 26-neighbour lookup table and of the flat scans are compared with a
 * linear scan of that list, over random patterns and over exhaustive families of 26-bit neighbour
 * patterns. Further tests pin single cases: the empty pattern, the empty set and line ends. They
 * also cover the bit-to-cell mapping, that concurrent callers get one shared table, and the file
 * names writePelixa builds from a caller's format.
 */
#include "reconstructionlib/skeleton/Skeletonization.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <list>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Cell of bit b of a 26-bit neighbour pattern: the centre cell 13 is skipped.
int CellOfBit(int b) { return b < 13 ? b : b + 1; }

// Maps a neighbour offset (each axis -1..1) to its pattern bit, x-major. For example (1,0,0) gives
// cell 22 and bit 21, and (-1,0,0) gives cell 4 and bit 4. Cells above the centre 13 lose one so
// the 26 bits stay contiguous.
int BitOfOffset(int dx, int dy, int dz)
{
  int cell = (dx + 1) * 9 + (dy + 1) * 3 + (dz + 1);
  return cell < 13 ? cell : cell - 1;
}

// The centre cell is always present, and the other 26 cells are filled from the bits: bit 12 lands
// in cell 12 and bit 13 in cell 14.
Primitive PrimitiveOfPattern(uint32_t pattern)
{
  Primitive p;
  p.SetCell(13, 1);
  for (int b = 0; b < 26; ++b)
    p.SetCell(CellOfBit(b), (pattern >> b) & 1u);
  return p;
}

// The plain scan of the template list: number of the first template the
// pattern matches, 0 when none.
int LiteralFirstMatch(Skeletonization const& s, uint32_t pattern)
{
  Primitive p = PrimitiveOfPattern(pattern);
  // Returns on the first equal template, so when a pattern matches several, list order decides
  // which number is reported; the tests compare that number, not only yes or no.
  for (Primitive const* t : s.GetTemplateList())
    if (p == *t)
      return t->number;
  return 0;
}

// The expansion done the plain way: every variant put at the front of a list,
// then the later duplicates of each entry erased.
std::list<Primitive> LiteralExpansion(int nrOfBase, int type)
{
  const short angles[4] = {0, 90, 180, 270};
  std::list<Primitive> list;
  // Each base gives 3 first axes × 4 angles × 2 × 4 × 2 × 4 × 4 angles = 3072 variants before
  // duplicates go.
  for (int i = 1; i <= nrOfBase; ++i)
    for (short j = 1; j <= 3; ++j)
      for (short a : angles)
        for (short k = 1; k <= 3; ++k) {
          if (k == j) continue;
          for (short b : angles)
            for (short l = 1; l <= 3; ++l) {
              if (l == k) continue;
              for (short c : angles)
                for (short m = 0; m <= 3; ++m) {
                  Primitive p(i, type);
                  p.Mirror(m);
                  p.Rotate(j, a);
                  p.Rotate(k, b);
                  p.Rotate(l, c);
                  // Front insertion makes the variant generated last the head of the list, which
                  // is the order the library's list must reproduce.
                  list.push_front(p);
                }
            }
        }
  // Erasing only entries after `it` keeps the first copy in list order, that is the last one
  // generated.
  for (auto it = list.begin(); it != list.end(); ++it)
    for (auto later = std::next(it); later != list.end();)
      later = TheyAreTheSame(*it, *later) ? list.erase(later) : std::next(later);
  return list;
}

void ExpectSameList(Skeletonization const& s, std::list<Primitive> const& expected)
{
  // A fatal assertion, so a size mismatch stops the test before the walk below could run past the
  // end of `expected`.
  ASSERT_EQ(s.GetTemplateList().size(), expected.size());
  auto e = expected.begin();
  int position = 0;
  for (Primitive const* t : s.GetTemplateList()) {
    EXPECT_EQ(TheyAreTheSame(*t, *e), 1) << "position " << position;
    EXPECT_EQ(t->number, e->number) << "position " << position;
    ++e;
    ++position;
  }
}

}  // namespace

TEST(Skeletonization, TemplateSetSizesFollowTheNeighbourhood)
{
  struct Case { int n; int expected; };
  // Only 6 and 26 yield templates; any other count, such as 7, 0 or 18, gives an empty set.
  for (Case c : {Case{6, 246}, Case{26, 576}, Case{7, 0}, Case{0, 0}, Case{18, 0}})
    EXPECT_EQ(Skeletonization(c.n).GetNrOfTemplates(), c.expected) << "n = " << c.n;
  // The default constructor gives the 6-neighbour set, matching the count for n = 6.
  EXPECT_EQ(Skeletonization().GetNrOfTemplates(), 246);
}

TEST(Skeletonization, ExpansionOrderIsFrontInsertionKeepingFirstOccurrence)
{
  ExpectSameList(Skeletonization(6), LiteralExpansion(Primitive::NrOfTemplates6, 6));
  ExpectSameList(Skeletonization(26), LiteralExpansion(Primitive::NrOfTemplates26, 26));
  ExpectSameList(Skeletonization(), LiteralExpansion(Primitive::NrOfTemplates6, 6));
}

TEST(Skeletonization, TemplateSetIsClosedUnderTheCubeSymmetries)
{
  // Mirror(1) and the two coordinate exchanges generate all 48 symmetries.
  for (int n : {6, 26}) {
    Skeletonization s(n);
    for (Primitive const* t : s.GetTemplateList()) {
      for (int op = 0; op < 3; ++op) {
        Primitive moved = *t;
        if (op == 0) moved.Mirror(1);
        if (op == 1) moved.Rotate(3, 90);
        if (op == 2) moved.Rotate(1, 90);
        bool found = false;
        for (Primitive const* u : s.GetTemplateList())
          if (TheyAreTheSame(moved, *u)) { found = true; break; }
        EXPECT_TRUE(found) << "set " << n << ", template " << t->number << ", operation " << op;
      }
    }
  }
}

TEST(Skeletonization, LookupTableAgreesWithTheListScanOnRandomPatterns)
{
  Skeletonization s(26);
  DeletabilityTable const& table = Skeletonization::Table26();
  // One bit per pattern: 2^26 bits are 8388608 bytes.
  EXPECT_EQ(table.MemoryBytes(), (size_t{1} << 26) / 8);

  std::mt19937 random(12345);
  int deletable = 0, checked = 0;
  // Several occupancy densities, so that sparse and nearly full
  // neighbourhoods are both well represented.
  for (double density : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    std::bernoulli_distribution present(density);
    // 5 densities × 25000 = 125000 patterns in all, each checked through the table, the 26-pattern
    // query and the first-match number.
    for (int k = 0; k < 25000; ++k) {
      uint32_t pattern = 0;
      for (int b = 0; b < 26; ++b)
        if (present(random)) pattern |= 1u << b;
      int literal = LiteralFirstMatch(s, pattern);
      ASSERT_EQ(table.IsDeleteable(pattern), literal != 0) << "pattern " << pattern;
      ASSERT_EQ(s.IsPatternDeleteable26(pattern), literal != 0) << "pattern " << pattern;
      ASSERT_EQ(s.FirstMatchingTemplate(pattern), literal) << "pattern " << pattern;
      deletable += literal != 0;
      ++checked;
    }
  }
  // Both answers must occur, or the comparison shows nothing.
  EXPECT_GT(deletable, 1000);
  // The bounds hold only if the draws give at least 1000 of each answer, which the low and high
  // densities provide.
  EXPECT_LT(deletable, checked - 1000);
}

TEST(Skeletonization, LookupTableAgreesWithTheListScanOnStructuredFamilies)
{
  // Every pattern of the faces and edges with the corners absent (2^18), and
  // every pattern of the faces and corners with the edges present (2^14).
  Skeletonization s(26);
  DeletabilityTable const& table = Skeletonization::Table26();
  // The 26 neighbours split by how many coordinates are non-zero: 6 face, 12 edge and 8 corner
  // offsets.
  std::vector<int> faceBits, edgeBits, cornerBits;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        int nonZero = (dx != 0) + (dy != 0) + (dz != 0);
        if (nonZero == 1) faceBits.push_back(BitOfOffset(dx, dy, dz));
        if (nonZero == 2) edgeBits.push_back(BitOfOffset(dx, dy, dz));
        if (nonZero == 3) cornerBits.push_back(BitOfOffset(dx, dy, dz));
      }
  ASSERT_EQ(faceBits.size() + edgeBits.size() + cornerBits.size(), 26u);

  // Walks all 2^free.size() subsets of the free bits on top of the fixed ones: 2^18 = 262144
  // patterns for faces and edges, 2^14 = 16384 for faces and corners.
  auto every = [&](std::vector<int> const& free, uint32_t fixed) {
    for (uint32_t k = 0; k < (1u << free.size()); ++k) {
      uint32_t pattern = fixed;
      for (size_t i = 0; i < free.size(); ++i)
        if (k & (1u << i)) pattern |= 1u << free[i];
      ASSERT_EQ(table.IsDeleteable(pattern), LiteralFirstMatch(s, pattern) != 0) << "pattern " << pattern;
    }
  };
  std::vector<int> facesAndEdges = faceBits;
  facesAndEdges.insert(facesAndEdges.end(), edgeBits.begin(), edgeBits.end());
  every(facesAndEdges, 0);

  std::vector<int> facesAndCorners = faceBits;
  facesAndCorners.insert(facesAndCorners.end(), cornerBits.begin(), cornerBits.end());
  uint32_t allEdges = 0;
  for (int b : edgeBits) allEdges |= 1u << b;
  every(facesAndCorners, allEdges);
}

TEST(Skeletonization, FlatScanOfOtherSetsAgreesWithTheListScan)
{
  std::mt19937 random(777);
  std::uniform_int_distribution<uint32_t> any(0, NeigbourPattern::NrOfPatterns - 1);
  // `plain` is default-constructed, so it holds the same 6-neighbour templates as `six` but is
  // built by another constructor.
  Skeletonization six(6), plain;
  for (int k = 0; k < 50000; ++k) {
    // AND-ing two uniform draws clears more bits than one draw, so patterns lean toward absent
    // neighbours.
    uint32_t pattern = any(random) & any(random);  // denser in absences
    ASSERT_EQ(six.FirstMatchingTemplate(pattern), LiteralFirstMatch(six, pattern));
    ASSERT_EQ(six.IsPatternDeleteable26(pattern), LiteralFirstMatch(six, pattern) != 0);
    ASSERT_EQ(plain.FirstMatchingTemplate(pattern), LiteralFirstMatch(plain, pattern));
  }
}

TEST(Skeletonization, IsolatedCompartmentIsNeverDeletable)
{
  // The 7 case has no templates, so the empty pattern is rejected there for that reason alone.
  for (int n : {6, 26, 7}) {
    Skeletonization s(n);
    EXPECT_FALSE(s.IsPatternDeleteable26(0)) << n;
    EXPECT_EQ(s.FirstMatchingTemplate(0), 0) << n;
    Primitive alone;
    alone.SetCell(13, 1);
    EXPECT_EQ(s.IsPrimitivetDeleteable(&alone), 0) << n;
  }
  EXPECT_FALSE(Skeletonization::Table26().IsDeleteable(0));
}

TEST(Skeletonization, FreeEndOfALineIsDeletableAndItsInnerPartIsNot)
{
  Skeletonization s(26);
  const int faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (auto const& f : faces) {
    // For face (1,0,0) the pattern is bit 21 alone; `inner` adds bit 4 of the opposite face,
    // making the centre a middle point of a straight line.
    uint32_t end = 1u << BitOfOffset(f[0], f[1], f[2]);
    EXPECT_TRUE(s.IsPatternDeleteable26(end));
    int by = s.FirstMatchingTemplate(end);
    EXPECT_TRUE(by == 10 || by == 13) << "accepted by template " << by;

    uint32_t inner = end | (1u << BitOfOffset(-f[0], -f[1], -f[2]));
    EXPECT_FALSE(s.IsPatternDeleteable26(inner));
    EXPECT_EQ(s.FirstMatchingTemplate(inner), 0);
  }
}

TEST(Skeletonization, EmptySetAcceptsNothing)
{
  Skeletonization none(7);
  EXPECT_FALSE(none.IsPatternDeleteable26(NeigbourPattern::NrOfPatterns - 1));
  EXPECT_FALSE(none.IsPatternDeleteable26(1));
  Primitive anything;
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    anything.SetCell(i, Primitive::DontCare);
  EXPECT_EQ(none.IsPrimitivetDeleteable(&anything), 0);
  // A primitive of all don't-care cells equals some template in the 26 set, and none in the empty
  // set.
  EXPECT_EQ(Skeletonization(26).IsPrimitivetDeleteable(&anything), 1);
}

TEST(Skeletonization, PatternBitsMapToCellsAroundTheCentre)
{
  // ToCells inserts the centre bit 13 and moves bits 13..25 up by one; FromCells removes it again,
  // so every round trip must give back the pattern.
  EXPECT_EQ(NeigbourPattern::ToCells(0), 1u << 13);
  EXPECT_EQ(NeigbourPattern::ToCells(1u << 12), (1u << 12) | (1u << 13));
  EXPECT_EQ(NeigbourPattern::ToCells(1u << 13), (1u << 14) | (1u << 13));
  EXPECT_EQ(NeigbourPattern::ToCells(1u << 25), (1u << 26) | (1u << 13));
  for (uint32_t p : {0u, 1u, 0x2AAAAAAu, 0x3FFFFFFu, 0x1555555u})
    EXPECT_EQ(NeigbourPattern::FromCells(NeigbourPattern::ToCells(p)), p);
}

TEST(Skeletonization, SharedLookupIsBuiltOnceForAllThreads)
{
  std::vector<const DeletabilityTable*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&seen, i] { seen[i] = &Skeletonization::Table26(); });
  for (std::thread& t : threads)
    t.join();
  for (const DeletabilityTable* t : seen)
    EXPECT_EQ(t, &Skeletonization::Table26());
}

TEST(Skeletonization, WritePelixaWritesTheTwentyTwoBaseTemplates)
{
  // The %d takes each template number 1..22 in turn.
  std::string format = testing::TempDir() + "skel_template_%d.pelixa";
  Skeletonization s(6);
  EXPECT_EQ(s.writePelixa(const_cast<char*>(format.c_str())), 0);
  for (int i = 1; i <= 22; ++i) {
    char name[200];
    std::snprintf(name, sizeof(name), format.c_str(), i);
    std::ifstream in(name);
    ASSERT_TRUE(in.good()) << name;
    std::string line;
    // After four getline calls `line` holds the fourth line of the file.
    for (int k = 0; k < 4; ++k)
      std::getline(in, line);
    if (i == 16) {
      EXPECT_EQ(line, "SIZE 56 42");
    }
    in.close();
    std::remove(name);
  }
}

TEST(Skeletonization, WritePelixaCutsLongNamesToNinetyOneCharacters)
{
  std::string dir = testing::TempDir();
  ASSERT_LT(dir.size(), 80u);
  // Dir plus 'n's up to 100 characters plus "%d" makes 102 characters. With dir under 80
  // characters, its first 91 hold no placeholder, so every number maps to that one file.
  std::string format = dir + std::string(100 - dir.size(), 'n') + "%d";
  Skeletonization s(26);
  EXPECT_EQ(s.writePelixa(const_cast<char*>(format.c_str())), 0);
  std::string cut = format.substr(0, 91);
  std::ifstream in(cut);
  EXPECT_TRUE(in.good()) << cut;
  in.close();
  std::remove(cut.c_str());
}

// The caller's text is never a printf format: conversions other than the one
// integer placeholder are written as they stand, and "%%" as "%".
TEST(Skeletonization, WritePelixaDoesNotHandCallerTextToPrintfFormat)
{
  const std::string dir = testing::TempDir();
  std::string format = dir + "pel_%s_%n_%%_%03d.txt";
  Skeletonization s(26);
  EXPECT_EQ(s.writePelixa(const_cast<char*>(format.c_str())), 0);
  for (int i = 1; i <= 22; ++i) {
    char number[8];
    std::snprintf(number, sizeof(number), "%03d", i);
    // For i = 7 the name is dir + "pel_%s_%n_%_007.txt".
    const std::string name = dir + "pel_%s_%n_%_" + number + ".txt";
    std::ifstream in(name);
    EXPECT_TRUE(in.good()) << name;
    in.close();
    std::remove(name.c_str());
  }
}
