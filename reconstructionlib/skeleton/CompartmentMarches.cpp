// Downhill marches over the distance field: from a compartment always to the
// strictly lowest neighbour, until a flagged compartment or a target is met.
// The distance falls at every step, so a march ends without a step limit
// however long the path.

#include <list>

#include "reconstructionlib/compartment/Compartment.h"

namespace {

const short kKinds26[] = {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
const short kKinds6[] = {17, 18, 20, 21, 25, 34};

struct Neighbourhood
{
  const short* kinds;
  int count;
};

const Neighbourhood kAll26 = {kKinds26, 26};
const Neighbourhood kFaces6 = {kKinds6, 6};

// The neighbour with the smallest distance below c's own; among equal
// distances the first kind in the neighbourhood's order wins. Null at a dead end.
Compartment* DownhillStep(const Compartment* c, const Neighbourhood& hood)
{
  Compartment* best = nullptr;
  int bestDistance = c->distance;
  for (int i = 0; i < hood.count; ++i) {
    Compartment* n = c->GetConnection(hood.kinds[i]);
    if (n != nullptr && n->distance < bestDistance) {
      best = n;
      bestDistance = n->distance;
    }
  }
  return best;
}

Compartment* MarchToFlag(Compartment* start, int mask, std::list<Compartment*>* path,
                         int* sum, const Neighbourhood& hood)
{
  Compartment* current = start;
  for (;;) {
    Compartment* next = DownhillStep(current, hood);
    if (next == nullptr)
      return nullptr;
    if (path != nullptr)
      path->push_back(next);
    if (sum != nullptr)
      *sum += current->distance - next->distance;
    current = next;
    if (current->flags & mask)
      return current;
  }
}

// Walks from start to target; every compartment entered from one that carries
// no more paths than it does is marked as a branch point. With `record`, the
// start is added to the passing paths of every compartment entered; without,
// the marks are counted in nrOfBifurcation instead.
int MarchToTarget(Compartment* start, Compartment* target, bool record,
                  const Neighbourhood& hood)
{
  Compartment* current = start;
  bool stepped = false;
  while (current != target) {
    Compartment* next = DownhillStep(current, hood);
    if (next == nullptr)
      return 1;
    if (next->GetNrOfPassingThrough() >= current->GetNrOfPassingThrough()) {
      next->flags |= BIFURCATION;
      if (!record)
        next->AddBifurcation();
    }
    if (record)
      next->addPassingThrough(start);
    stepped = true;
    current = next;
  }
  if (record) {
    if (!stepped)
      target->addPassingThrough(start);
  } else {
    target->AddBifurcation();
  }
  target->flags |= BIFURCATION;
  return 0;
}

}  // namespace

Compartment* Compartment::MarchToNext(int mask, std::list<Compartment*>& path)
{
  return MarchToFlag(this, mask, &path, nullptr, kAll26);
}

Compartment* Compartment::MarchToNext6(int mask, std::list<Compartment*>& path)
{
  return MarchToFlag(this, mask, &path, nullptr, kFaces6);
}

Compartment* Compartment::MarchtToNextAndMeasureDistance(int mask, int& sum)
{
  sum = 0;
  return MarchToFlag(this, mask, nullptr, &sum, kAll26);
}

int Compartment::MarchToAndAddPassingThroughs(Compartment* target)
{
  return MarchToTarget(this, target, true, kAll26);
}

int Compartment::MarchTo6(Compartment* target)
{
  return MarchToTarget(this, target, true, kFaces6);
}

int Compartment::MarchToCalcNrOfPasingThrouhAndDetectBifurations(Compartment* target)
{
  return MarchToTarget(this, target, false, kAll26);
}

int Compartment::addPassingThrough(Compartment* start)
{
  CompartmentAside& a = CompartmentAsides::Get(this);
  a.passingThrough.push_back(start);
  ++a.nrOfPassingThrough;
  return 0;
}

void Compartment::ResetPassingThroughCounts()
{
  if (CompartmentAsides::Find(this) == nullptr)
    return;
  CompartmentAside& a = CompartmentAsides::Get(this);
  a.nrOfPassingThrough = 0;
  a.nrOfBifurcation = 0;
}

const SparseList<Compartment*>& Compartment::PassingThrough() const
{
  static const SparseList<Compartment*> none;
  const CompartmentAside* a = CompartmentAsides::Find(this);
  return a ? a->passingThrough : none;
}

void Compartment::SetLink(Link* l)
{
  if (l != nullptr || CompartmentAsides::Find(this) != nullptr)
    CompartmentAsides::Get(this).link = l;
}

void Compartment::SetStructure(Structure* s)
{
  if (s != nullptr || CompartmentAsides::Find(this) != nullptr)
    CompartmentAsides::Get(this).structure = s;
}
