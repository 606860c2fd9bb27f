#ifndef RECONSTRUCTIONLIB_SKELETONIZATION_H
#define RECONSTRUCTIONLIB_SKELETONIZATION_H

#include <cstdint>
#include <list>
#include <vector>

#include "reconstructionlib/skeleton/DeletabilityTable.h"
#include "reconstructionlib/skeleton/Primitive.h"

class Compartment;

// The expanded set of thinning templates and the test whether a compartment's
// 3x3x3 neighbourhood matches one of them.
//
// Neighbour patterns at the pattern level are 26-bit masks in the bit order of
// NeigbourPattern (DeletabilityTable.h): bits 0..12 are cells 0..12, bits
// 13..25 cells 14..26, the cell of offset (dx, dy, dz) being
// (dx+1)*9 + (dy+1)*3 + (dz+1); the compartment itself is implied.
class Skeletonization
{
public:
  Skeletonization();               // the 13 templates of the 6 set, Primitive(i)
  explicit Skeletonization(int n); // 6: the 6 set, 26: the 26 set, else empty
  ~Skeletonization();
  Skeletonization(const Skeletonization&) = delete;
  Skeletonization& operator=(const Skeletonization&) = delete;

  // New pattern (owned by the caller) from the compartment's 26 neighbour
  // connections / from chains of its face connections. Cell 13 is 1.
  Primitive* CompartmentToPrimitive26(Compartment* c);
  Primitive* CompartmentToPrimitive(Compartment* c);

  int IsCompartmentDeleteable26(Compartment* c);
  int IsCompartmentDeleteable(Compartment* c);
  // Number of the first template in list order that matches; 0 when none.
  int CompartmentIsDeleteableBy26(Compartment* c);
  // 1 when p matches some template (don't-care match on both sides).
  int IsPrimitivetDeleteable(Primitive* p);
  // Writes base template i of the 26 set for i = 1..22 to the file named by
  // format with i (names cut at 91 characters); returns 0.
  int writePelixa(char* format);

  // Pattern level, for the thinning loop (c must not be null).
  static uint32_t CompartmentToPattern26(Compartment* c);
  static uint32_t CompartmentToPattern(Compartment* c);
  // Same answer as a scan of the template list; the 26 set answers from the
  // shared lookup table, the others scan flat masks.
  bool IsPatternDeleteable26(uint32_t pattern26) const
  {
    if (usesTable26)
      return Table26().IsDeleteable(pattern26);
    return FirstMatchingTemplate(pattern26) != 0;
  }
  // Number of the first template in list order that matches; 0 when none.
  int FirstMatchingTemplate(uint32_t pattern26) const;

  std::list<Primitive*> const& GetTemplateList() const { return templateList; }
  int GetNrOfTemplates() const { return static_cast<int>(templateList.size()); }

  // The lookup over all 2^26 patterns for the 26 set: built once per process
  // on first use, thread-safe.
  static DeletabilityTable const& Table26();
  // Masks of the expanded 26 set, in list order.
  static std::vector<TemplateMask> TemplateMasks26();

private:
  void Expand(int nrOfBaseTemplates, int type);

  std::list<Primitive*> templateList;
  // Flat copies of templateList, in list order, for the hot scans.
  std::vector<TemplateMask> masks;
  std::vector<short> numbers;
  bool usesTable26 = false;
};

#endif
