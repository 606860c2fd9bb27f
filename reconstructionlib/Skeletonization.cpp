#include "reconstructionlib/Skeletonization.h"

#include <cstdio>
#include <unordered_set>

namespace {

const short kAngles[4] = {0, 90, 180, 270};

// The 27 cells as one base-3 number: equal keys exactly when TheyAreTheSame.
uint64_t CellKey(Primitive const& p)
{
  uint64_t key = 0;
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    key = key * 3 + p.Cell(i);
  return key;
}

// All variants of the base templates, deduplicated, in template-list order.
//
// Each variant is made as Mirror(m), Rotate(j, a), Rotate(k, b), Rotate(l, c),
// loops nested j, a, k, b, l, c, m from outer to inner, base templates in
// increasing order, and each one is put at the front of the list; then the
// later duplicates of every entry go, so each pattern stays as its first
// occurrence in list order. The front of that list is the variant made last,
// so walking the variants backwards and keeping the unseen ones gives the same
// list without the quadratic duplicate search. CompartmentIsDeleteableBy26
// reports the first match in this order.
std::vector<Primitive> ExpandedTemplates(int nrOfBaseTemplates, int type, bool sixTableOnly)
{
  std::vector<Primitive> variants;
  variants.reserve(static_cast<size_t>(nrOfBaseTemplates) * 3072);
  for (int i = 1; i <= nrOfBaseTemplates; ++i)
    for (short j = 1; j <= 3; ++j)
      for (short a : kAngles)
        for (short k = 1; k <= 3; ++k) {
          if (k == j)
            continue;
          for (short b : kAngles)
            for (short l = 1; l <= 3; ++l) {
              if (l == k)
                continue;
              for (short c : kAngles)
                for (short m = 0; m <= 3; ++m) {
                  Primitive p = sixTableOnly ? Primitive(i) : Primitive(i, type);
                  p.Mirror(m);
                  p.Rotate(j, a);
                  p.Rotate(k, b);
                  p.Rotate(l, c);
                  variants.push_back(p);
                }
            }
        }

  std::vector<Primitive> kept;
  std::unordered_set<uint64_t> seen;
  for (auto it = variants.rbegin(); it != variants.rend(); ++it)
    if (seen.insert(CellKey(*it)).second)
      kept.push_back(*it);
  return kept;
}

TemplateMask MaskOf(Primitive const& p)
{
  TemplateMask t{0, 0};
  for (int i = 0; i < Primitive::NrOfCells; ++i) {
    unsigned char v = p.Cell(i);
    if (v == Primitive::DontCare)
      continue;
    t.care |= 1u << i;
    if (v == Primitive::Present)
      t.value |= 1u << i;
  }
  return t;
}

}  // namespace

Skeletonization::Skeletonization()
{
  Expand(Primitive::NrOfTemplates6, 0);
}

Skeletonization::Skeletonization(int n)
{
  if (n == 6)
    Expand(Primitive::NrOfTemplates6, 6);
  else if (n == 26) {
    Expand(Primitive::NrOfTemplates26, 26);
    usesTable26 = true;
  }
}

Skeletonization::~Skeletonization()
{
  for (Primitive* p : templateList)
    delete p;
  templateList.clear();
}

// type 0 stands for the one-argument Primitive(i) of the default constructor.
void Skeletonization::Expand(int nrOfBaseTemplates, int type)
{
  std::vector<Primitive> kept = ExpandedTemplates(nrOfBaseTemplates, type, type == 0);
  masks.reserve(kept.size());
  numbers.reserve(kept.size());
  for (Primitive const& p : kept) {
    templateList.push_back(new Primitive(p));
    masks.push_back(MaskOf(p));
    numbers.push_back(p.number);
  }
}

int Skeletonization::FirstMatchingTemplate(uint32_t pattern26) const
{
  const uint32_t cells = NeigbourPattern::ToCells(pattern26);
  for (size_t t = 0; t < masks.size(); ++t)
    if (NeigbourPattern::Matches(masks[t], cells))
      return numbers[t];
  return 0;
}

int Skeletonization::IsPrimitivetDeleteable(Primitive* p)
{
  for (Primitive* t : templateList)
    if (*p == *t)
      return 1;
  return 0;
}

int Skeletonization::writePelixa(char* format)
{
  for (int i = 1; i <= Primitive::NrOfTemplates26; ++i) {
    char name[92];
    std::snprintf(name, sizeof(name), format, i);
    Primitive(i, 26).writePelixA(name);
  }
  return 0;
}

std::vector<TemplateMask> Skeletonization::TemplateMasks26()
{
  std::vector<TemplateMask> result;
  for (Primitive const& p : ExpandedTemplates(Primitive::NrOfTemplates26, 26, false))
    result.push_back(MaskOf(p));
  return result;
}

DeletabilityTable const& Skeletonization::Table26()
{
  static const DeletabilityTable table(TemplateMasks26());
  return table;
}
