#include "reconstructionlib/skeleton/Skeletonization.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "foundation/cube/NumberedFileName.h"
#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/compartment/VoxelGrid.h"
#include "reconstructionlib/skeleton/NeighbourhoodBits.h"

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

// Connection kind of the neighbour in each cell, flat cell order; the kind's
// voxel offset is the cell's offset. Cell 13 is the compartment itself.
const short kKindOfCell[Primitive::NrOfCells] = {
  31, 23, 15, 29, 21, 13, 30, 22, 14, 28, 20, 10, 34, -1,
  17, 33, 25, 9, 32, 24, 16, 26, 18, 12, 27, 19, 11};

// On a level wired with face neighbours only, each cell is reached by a chain
// of face connections: x from 21 (low) and 18 (high), y from 20 (low) and 25
// (high), z from 34 (low) and 17 (high).
struct FaceChain
{
  int length;
  short kinds[3];
};
const FaceChain kFaceChainOfCell[Primitive::NrOfCells] = {
  {3, {34, 20, 21}}, {2, {21, 20}}, {3, {21, 20, 17}},
  {2, {34, 21}},     {1, {21}},     {2, {21, 17}},
  {3, {34, 25, 21}}, {2, {21, 25}}, {3, {21, 25, 17}},
  {2, {34, 20}},     {1, {20}},     {2, {20, 17}},
  {1, {34}},         {0, {}},       {1, {17}},
  {2, {34, 25}},     {1, {25}},     {2, {25, 17}},
  {3, {34, 20, 18}}, {2, {18, 20}}, {3, {18, 20, 17}},
  {2, {34, 18}},     {1, {18}},     {2, {18, 17}},
  {3, {34, 25, 18}}, {2, {18, 25}}, {3, {18, 25, 17}}};

Compartment* FollowChain(Compartment* c, FaceChain const& chain)
{
  switch (chain.length) {
    case 1: return c->GetConnection(chain.kinds[0]);
    case 2: return c->NeigbourOfNeigbour(chain.kinds[0], chain.kinds[1]);
    case 3: return c->NeigbourOfNeigbourOfNeigbour(chain.kinds[0], chain.kinds[1], chain.kinds[2]);
    default: return c;
  }
}

Primitive* PrimitiveOfPattern(uint32_t pattern26)
{
  Primitive* p = new Primitive();
  const uint32_t cells = NeigbourPattern::ToCells(pattern26);
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    p->SetCell(i, (cells >> i) & 1u);
  return p;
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

namespace {
const PatternOfKinds kPatternOfKinds;
}  // namespace

uint32_t Skeletonization::CompartmentToPattern26(Compartment* c)
{
  // A gridded store's kinds name its neighbours: no partner needs a lookup.
  if (c->connections.GridOfRecords() != VoxelGrid::NoGrid)
    return kPatternOfKinds.Of(c->connections.GridKinds());
  uint32_t cells = NeigbourPattern::CentreCell;
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    if (i != 13 && c->GetConnection(kKindOfCell[i]) != nullptr)
      cells |= 1u << i;
  return NeigbourPattern::FromCells(cells);
}

uint32_t Skeletonization::CompartmentToPattern(Compartment* c)
{
  uint32_t cells = NeigbourPattern::CentreCell;
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    if (i != 13 && FollowChain(c, kFaceChainOfCell[i]) != nullptr)
      cells |= 1u << i;
  return NeigbourPattern::FromCells(cells);
}

Primitive* Skeletonization::CompartmentToPrimitive26(Compartment* c)
{
  return PrimitiveOfPattern(CompartmentToPattern26(c));
}

Primitive* Skeletonization::CompartmentToPrimitive(Compartment* c)
{
  return PrimitiveOfPattern(CompartmentToPattern(c));
}

int Skeletonization::IsCompartmentDeleteable26(Compartment* c)
{
  return IsPatternDeleteable26(CompartmentToPattern26(c)) ? 1 : 0;
}

int Skeletonization::IsCompartmentDeleteable(Compartment* c)
{
  return IsPatternDeleteable26(CompartmentToPattern(c)) ? 1 : 0;
}

int Skeletonization::CompartmentIsDeleteableBy26(Compartment* c)
{
  return FirstMatchingTemplate(CompartmentToPattern26(c));
}

int Skeletonization::IsPrimitivetDeleteable(Primitive* p)
{
  for (Primitive* t : templateList)
    if (*p == *t)
      return 1;
  return 0;
}

namespace {
// The file name for template i (see NumberedFileName), cut at 91 characters.
std::string NumberedName(const char* format, int i)
{
  std::string name = NumberedFileName(format, i);
  if (name.size() > 91)
    name.resize(91);
  return name;
}
}  // namespace

int Skeletonization::writePelixa(char* format)
{
  if (format == nullptr)
    return 0;
  for (int i = 1; i <= Primitive::NrOfTemplates26; ++i) {
    const std::string name = NumberedName(format, i);
    Primitive(i, 26).writePelixA(const_cast<char*>(name.c_str()));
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
