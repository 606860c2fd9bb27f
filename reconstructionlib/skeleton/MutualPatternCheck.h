#ifndef RECONSTRUCTIONLIB_MUTUALPATTERNCHECK_H
#define RECONSTRUCTIONLIB_MUTUALPATTERNCHECK_H

#include <cstdint>
#include <vector>

// Whether the neighbour patterns (see NeigbourPattern) of compartments on a
// voxel grid name each other back: every neighbour a pattern names is one of
// the compartments fed, at the grid index one step of that bit away, and its
// pattern names the first. Fed one compartment at a time in strictly
// descending grid index, it compares each one's patterns with those of its
// 13 neighbours fed before it (higher up the grid), found by one cursor per
// grid row above it in a window of the compartments fed last; the neighbours
// below it are compared when they are fed, and a count of the bits pointing
// down tells that none names a compartment that was not fed.
class MutualPatternCheck
{
public:
  // On a grid of rows of `rowStep` voxels and planes of `planeStep`.
  MutualPatternCheck(std::int64_t rowStep, std::int64_t planeStep);

  // Whether the grid has room for the check: at least three voxels along x
  // and y, so that the neighbours above a voxel are told apart by index.
  static bool Fits(std::int64_t rowStep, std::int64_t planeStep)
  {
    return rowStep >= 3 && planeStep >= 3 * rowStep;
  }

  void Add(std::int64_t index, std::uint32_t pattern);
  // All fed so far name each other back; false also when they came out of
  // order.
  bool Holds() const { return !failed && 2 * upwards == named; }

private:
  static constexpr int Rows = 4; // rows above a voxel that hold its upper neighbours
  std::int64_t rowOffset[Rows];  // index step to the middle voxel of each
  // Per row and x step: the pattern bit of that neighbour, and its bit of
  // the voxel below it.
  std::uint32_t upBit[Rows][3];
  std::uint32_t backBit[Rows][3];
  std::uint32_t nextInRowBit; // the neighbour one voxel on in the same row
  std::uint32_t nextInRowBack;
  std::uint32_t upMask = 0; // all neighbours at a higher index

  // The compartments fed last: (index << 26) | pattern, at position j & mask.
  std::vector<std::uint64_t> window;
  std::uint64_t mask = 0;
  std::uint64_t fed = 0;   // compartments fed: the next one's position
  std::uint64_t cursor[Rows] = {};
  std::uint64_t upwards = 0; // pattern bits naming a neighbour at a higher index
  std::uint64_t named = 0;   // all pattern bits
  bool failed = false;

  void Grow();
};

#endif
