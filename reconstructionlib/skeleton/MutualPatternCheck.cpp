/*
 * Checks in one pass that neighbour patterns on a grid name each other back, with compartments fed
 * in strictly descending index. Add packs each index and pattern into one key in a ring buffer. It
 * then builds the upward bits the new compartment must have from earlier ones whose patterns point
 * back down at it: the one just above in its row, and up to three in each of four rows, found by
 * cursors that only move forward. A mismatch or an out-of-order index sets failed for good.
 */
#include "reconstructionlib/skeleton/MutualPatternCheck.h"

#include <algorithm>

#include "reconstructionlib/compartment/BitCount.h"
#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/skeleton/NeighbourhoodBits.h"

namespace
{
// The index sits above the 26 pattern bits in one 64-bit key.
constexpr int IndexShift = 26; // above the pattern bits
constexpr std::uint64_t PatternBits = (std::uint64_t(1) << IndexShift) - 1;

// The rows above a voxel, as (dy, dz): the next row, then those of the next plane.
constexpr int RowDy[4] = {1, -1, 0, 1};
constexpr int RowDz[4] = {0, 1, 1, 1};
} // namespace

// The window stays a power of two in size so that j & mask wraps positions.
MutualPatternCheck::MutualPatternCheck(std::int64_t rowStep, std::int64_t planeStep)
    : window(1024), mask(1023)
{
  for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour; ++kind)
  {
    const ConnectionKinds::Offset& o = ConnectionKinds::OffsetOfKind(kind);
    const std::uint32_t bit = BitOfKind(kind);
    const std::uint32_t back = BitOfKind(ConnectionKinds::OppositeKind(kind));
    // A neighbour counts as upward when its offset is positive in z, or else in y, or else in x;
    // on a grid that Fits, this gives it a higher index.
    if (o.dz > 0 || (o.dz == 0 && o.dy > 0) || (o.dz == 0 && o.dy == 0 && o.dx > 0))
      upMask |= bit;
    // The neighbour at dx +1 in the same row has the index just above, so it is checked against
    // the last fed and not through a cursor.
    if (o.dx == 1 && o.dy == 0 && o.dz == 0)
    {
      nextInRowBit = bit;
      nextInRowBack = back;
    }
    for (int row = 0; row < Rows; ++row)
      if (o.dy == RowDy[row] && o.dz == RowDz[row])
      {
        upBit[row][o.dx + 1] = bit;
        backBit[row][o.dx + 1] = back;
      }
  }
  // Example: with rowStep 10 and planeStep 100, row 1 (dy -1, dz 1) has its middle voxel 90 above.
  for (int row = 0; row < Rows; ++row)
    rowOffset[row] = RowDy[row] * rowStep + RowDz[row] * planeStep;
}

void MutualPatternCheck::Add(std::int64_t index, std::uint32_t pattern)
{
  if (failed)
    return;
  const std::uint64_t key = (static_cast<std::uint64_t>(index) << IndexShift) | pattern;
  std::uint32_t expected = 0;
  if (fed > 0)
  {
    const std::uint64_t last = window[(fed - 1) & mask];
    // A negative index, or one not below the last fed, fails, because the cursors rely on strictly
    // descending order.
    if (index < 0 || (last >> IndexShift) <= static_cast<std::uint64_t>(index))
    {
      failed = true; // out of order
      return;
    }
    // Example: if 57 was fed and then 56 comes, and 57's pattern names its dx -1 neighbour, then
    // 56 must name its dx +1 neighbour.
    if ((last >> IndexShift) == static_cast<std::uint64_t>(index) + 1 && (last & nextInRowBack))
      expected |= nextInRowBit;
    for (int row = 0; row < Rows; ++row)
    {
      // The first fed at or below the row's last voxel above this one.
      const std::int64_t middle = index + rowOffset[row];
      std::uint64_t j = cursor[row];
      // Skips fed compartments above middle + 1. The cursor never has to move back, since the next
      // index, and so its middle, is lower.
      while (j < fed && static_cast<std::int64_t>(window[j & mask] >> IndexShift) > middle + 1)
        ++j;
      cursor[row] = j;
      // At most three fed compartments lie at middle - 1, middle and middle + 1; the first one
      // below middle - 1 ends the row.
      for (std::uint64_t k = j; k < fed && k < j + 3; ++k)
      {
        const std::uint64_t e = window[k & mask];
        const std::int64_t dx = static_cast<std::int64_t>(e >> IndexShift) - middle;
        if (dx < -1)
          break;
        if (e & backBit[row][dx + 1])
          expected |= upBit[row][dx + 1];
      }
    }
  }
  // The upward bits this pattern names must equal exactly those whose neighbours name it back, in
  // both directions.
  if ((pattern & upMask) != expected)
  {
    failed = true;
    return;
  }
  upwards += static_cast<std::uint64_t>(BitCount(expected));
  named += static_cast<std::uint64_t>(BitCount(pattern));
  // The oldest still needed: the farthest row's cursor, and the last fed.
  const std::uint64_t oldest = std::min(cursor[Rows - 1], fed > 0 ? fed - 1 : 0);
  // Grows before writing when the write would otherwise land on a position still needed by a
  // cursor or by the last-fed check.
  if (fed - oldest + 1 > window.size())
    Grow();
  window[fed++ & mask] = key;
}

void MutualPatternCheck::Grow()
{
  // Doubles the ring and places positions oldest to fed - 1 under the new mask; earlier positions
  // are never read again.
  std::vector<std::uint64_t> wider(window.size() * 2);
  const std::uint64_t widerMask = wider.size() - 1;
  const std::uint64_t oldest = std::min(cursor[Rows - 1], fed > 0 ? fed - 1 : 0);
  for (std::uint64_t j = oldest; j < fed; ++j)
    wider[j & widerMask] = window[j & mask];
  window.swap(wider);
  mask = widerMask;
}
