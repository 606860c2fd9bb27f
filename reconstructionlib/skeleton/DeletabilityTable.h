#ifndef RECONSTRUCTIONLIB_DELETABILITYTABLE_H
#define RECONSTRUCTIONLIB_DELETABILITYTABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A thinning template as two bit masks over the 27 cells (bit i = cell i of
// the 3x3x3 neighbourhood): `care` has the cells that are not don't-care,
// `value` the cells among them that must be present.
struct TemplateMask
{
  uint32_t care;
  uint32_t value;
};

// Neighbour patterns. A 26-bit pattern holds the 26 neighbour cells of a
// compartment, the compartment itself (cell 13) being implied:
//   bits 0..12  = cells 0..12,
//   bits 13..25 = cells 14..26,
// where cell (dx+1)*9 + (dy+1)*3 + (dz+1) is the neighbour at offset (dx, dy, dz).
namespace NeigbourPattern {
constexpr int NrOfBits = 26;
constexpr uint32_t NrOfPatterns = 1u << NrOfBits;
constexpr uint32_t CentreCell = 1u << 13;

inline uint32_t ToCells(uint32_t pattern26)
{
  return (pattern26 & 0x1FFFu) | ((pattern26 >> 13) << 14) | CentreCell;
}

inline uint32_t FromCells(uint32_t cells27)
{
  return (cells27 & 0x1FFFu) | ((cells27 >> 14) << 13);
}

// True when the occupancy (cells, 27 bits) satisfies the template.
inline bool Matches(TemplateMask const& t, uint32_t cells27)
{
  return ((cells27 ^ t.value) & t.care) == 0;
}
}  // namespace NeigbourPattern

// One bit per 26-neighbour pattern: set when some template of the set it was
// built from matches the pattern (centre present). 2^26 bits = 8 MB.
class DeletabilityTable
{
public:
  explicit DeletabilityTable(std::vector<TemplateMask> const& templates);

  // Bits above the 26 pattern bits are ignored.
  bool IsDeleteable(uint32_t pattern26) const
  {
    pattern26 &= NeigbourPattern::NrOfPatterns - 1;
    return (bits[pattern26 >> 6] >> (pattern26 & 63u)) & 1u;
  }

  std::size_t MemoryBytes() const { return bits.size() * sizeof(uint64_t); }

private:
  void AddTemplate(TemplateMask const& t);

  std::vector<uint64_t> bits;
};

#endif
