#include "reconstructionlib/skeleton/DeletabilityTable.h"

DeletabilityTable::DeletabilityTable(std::vector<TemplateMask> const& templates)
    : bits(NeigbourPattern::NrOfPatterns / 64, 0)
{
  for (TemplateMask const& t : templates)
    AddTemplate(t);
}

// Sets the bit of every pattern the template matches: the fixed cells take the
// template's values, the don't-care cells run through all their subsets. The
// subsets of the six lowest pattern bits fall into one 64-bit word, so they are
// gathered into a word mask first and the walk runs over the higher bits only.
void DeletabilityTable::AddTemplate(TemplateMask const& t)
{
  using namespace NeigbourPattern;
  // A template that wants the centre absent matches no compartment's pattern.
  if ((t.care & CentreCell) && !(t.value & CentreCell))
    return;

  const uint32_t all = NrOfPatterns - 1;
  const uint32_t care = FromCells(t.care) & all;
  const uint32_t value = FromCells(t.value & t.care) & all;
  const uint32_t free = ~care & all;

  const uint32_t freeLow = free & 63u;
  const uint32_t freeHigh = free & ~63u;

  uint64_t word = 0;
  uint32_t s = 0;
  do {
    word |= uint64_t{1} << ((value & 63u) | s);
    s = (s - freeLow) & freeLow;
  } while (s != 0);

  const uint32_t base = value & ~63u;
  uint32_t h = 0;
  do {
    bits[(base | h) >> 6] |= word;
    h = (h - freeHigh) & freeHigh;
  } while (h != 0);
}
