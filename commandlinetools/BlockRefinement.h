#ifndef COMMANDLINETOOLS_BLOCKREFINEMENT_H
#define COMMANDLINETOOLS_BLOCKREFINEMENT_H

// The filter diffuses the cube block by block; a block (with its border)
// must stay small enough for one solve, so the cube is refined until the
// longest edge of a block is below kBlockEdgeLimit voxels, but at most
// kMaxRefinements times (a long thin cube would otherwise be split on).
constexpr int kBlockEdgeLimit = 100;
constexpr int kMaxRefinements = 10;

// Calls createNextLevelSmart (which returns the longest edge of the first
// block of the new level) at least once and until that edge is below the
// limit or the refinements are used up; returns the number of calls.
template <class Levels>
int RefineIntoBlocks(Levels& levels)
{
  int calls = 0;
  while (calls < kMaxRefinements) {
    ++calls;
    if (levels.createNextLevelSmart() < kBlockEdgeLimit)
      break;
  }
  return calls;
}

#endif
