#ifndef RECONSTRUCTIONLIB_CONNECTIONKINDS_H
#define RECONSTRUCTIONLIB_CONNECTIONKINDS_H

#include <cstdint>

// The 36 connection kinds of a compartment: 0-7 octree sons, 8 single son,
// 9-34 the 26 neighbours, 35 the father.
namespace ConnectionKinds
{
constexpr int NumberOfKinds = 36;
constexpr int FirstNeighbour = 9;
constexpr int LastNeighbour = 34;
constexpr int SingleSon = 8;
constexpr int Father = 35;

struct Offset
{
  int dx, dy, dz;
};

// Voxel step from a compartment to its neighbour of kind 9..34
// (Right = +x, Front = +y, Top = +z); indexed by kind - 9.
constexpr Offset NeighbourOffsets[26] = {
  {0, 1, 1},   {0, -1, 1},  {1, 1, 1},    {1, 0, 1},   {-1, 0, 1},  {-1, 1, 1},  {-1, -1, 1},
  {1, -1, 1},  {0, 0, 1},   {1, 0, 0},    {1, 1, 0},   {0, -1, 0},  {-1, 0, 0},  {-1, 1, 0},
  {-1, -1, 0}, {1, -1, 0},  {0, 1, 0},    {1, 0, -1},  {1, 1, -1},  {0, -1, -1}, {-1, 0, -1},
  {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1},  {0, 0, -1}};

constexpr bool IsNeighbourKind(int kind) { return kind >= FirstNeighbour && kind <= LastNeighbour; }
constexpr const Offset& OffsetOfKind(int kind) { return NeighbourOffsets[kind - FirstNeighbour]; }

// Face, edge and corner kinds in the order the neighbourhood tests use them.
constexpr int FaceKinds[6] = {17, 18, 20, 21, 25, 34};
constexpr int EdgeKinds[12] = {9, 10, 12, 13, 19, 22, 23, 24, 26, 28, 29, 33};
constexpr int CornerKinds[8] = {11, 14, 15, 16, 27, 30, 31, 32};

// Bit k set for each kind k of a list.
constexpr std::uint64_t MaskOfKinds(const int* kinds, int n)
{
  std::uint64_t mask = 0;
  for (int i = 0; i < n; ++i)
    mask |= std::uint64_t(1) << kinds[i];
  return mask;
}
constexpr std::uint64_t FaceMask = MaskOfKinds(FaceKinds, 6);
constexpr std::uint64_t EdgeMask = MaskOfKinds(EdgeKinds, 12);
constexpr std::uint64_t CornerMask = MaskOfKinds(CornerKinds, 8);
constexpr std::uint64_t NeighbourMask = FaceMask | EdgeMask | CornerMask;
static_assert(NeighbourMask == (((std::uint64_t(1) << (LastNeighbour + 1)) - 1) &
                               ~((std::uint64_t(1) << FirstNeighbour) - 1)),
              "faces, edges and corners are the 26 neighbour kinds");

// Lookup tables of the two functions below, filled at compile time.
struct KindTables
{
  int kindOfCell[27] = {}; // by (dx + 1) * 9 + (dy + 1) * 3 + (dz + 1)
  int opposite[NumberOfKinds] = {};
  constexpr KindTables()
  {
    for (int& k : kindOfCell)
      k = -1;
    for (int kind = FirstNeighbour; kind <= LastNeighbour; ++kind)
    {
      const Offset& o = OffsetOfKind(kind);
      kindOfCell[(o.dx + 1) * 9 + (o.dy + 1) * 3 + (o.dz + 1)] = kind;
    }
    for (int kind = 0; kind < NumberOfKinds; ++kind)
    {
      opposite[kind] = -1;
      if (IsNeighbourKind(kind))
      {
        const Offset& o = OffsetOfKind(kind);
        opposite[kind] = kindOfCell[(1 - o.dx) * 9 + (1 - o.dy) * 3 + (1 - o.dz)];
      }
    }
  }
};
inline constexpr KindTables Tables{};

// Neighbour kind whose offset is (dx, dy, dz), each in -1..1; -1 for (0, 0, 0).
inline int KindOfOffset(int dx, int dy, int dz)
{
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || dz < -1 || dz > 1)
    return -1;
  return Tables.kindOfCell[(dx + 1) * 9 + (dy + 1) * 3 + (dz + 1)];
}
// Kind of the opposite offset (for 9..34), -1 otherwise.
inline int OppositeKind(int kind)
{
  return kind >= 0 && kind < NumberOfKinds ? Tables.opposite[kind] : -1;
}
} // namespace ConnectionKinds

#endif
