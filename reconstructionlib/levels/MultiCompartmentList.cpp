/*
 * Keeps a chain of compartment lists in `levels`, ordered from the root at the front to the finest
 * level at the back, and refines it one level at a time. Each refinement raises maxlevel, splits
 * every compartment of the current finest list into four or eight sons made at that new level, and
 * pushes the new list to the back. The father keeps each son through SetSon. Most other members
 * forward to the finest list, so they need at least one level. The destructor deletes every level
 * list.
 */
#include "reconstructionlib/levels/MultiCompartmentList.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <new>

// Deletes each level list; what happens to their compartments is up to CompartmentList's
// destructor.
MultiCompartmentList::~MultiCompartmentList()
{
  for (CompartmentList* l : levels)
    delete l;
  levels.clear();
}

// The root list takes the current `level`, which is 1 when the constructor calls this; a failed
// allocation ends the process with exit code 1 instead of returning.
void MultiCompartmentList::CreateRootLevel()
{
  CompartmentList* root = nullptr;
  try
  {
    root = new CompartmentList(Source(), level, callback);
  }
  catch (const std::bad_alloc&)
  {
    std::cout << "Cant malloc!\n" << std::endl;
    std::exit(1);
  }
  levels.push_back(root);
}

// n is in and out: a 2D compartment, or a 3D one when the caller passes n == 4, is cut into
// quadrants, and any other 3D one into octants. Any other dim returns 1 and leaves sons and n
// unchanged.
int MultiCompartmentList::splitCompartment(Compartment* c, Compartment*** sons, int& n)
{
  if (c->dim == 2 || (c->dim == 3 && n == 4))
    return splitCompartment2D(c, sons, n);
  if (c->dim == 3)
    return splitCompartment3D(c, sons, n);
  return 1;
}

namespace
{
// The array a split hands its sons out in (the caller frees it). Like a
// failed allocation of a list, a failed one ends the process.
Compartment** AllocateSons(int n)
{
  // Allocated with malloc, so the callers release it with free, as both createNextLevel variants
  // do after copying the sons out.
  auto* sons = static_cast<Compartment**>(std::malloc(n * sizeof(Compartment*)));
  if (sons == nullptr)
  {
    std::cout << "Cant malloc!\n" << std::endl;
    std::exit(1);
  }
  return sons;
}

// Son i of c: bit 0 of i = upper x half, bit 1 = upper y, bit 2 = upper z;
// a lower half has n/2 voxels, an upper half n - n/2. Axes beyond `axes`
// keep the father's extent.
Compartment* MakeSon(VoxelSourceHandle source, int level, Compartment* c, int i, int axes)
{
  // Axes are indexed from 1. Example: a father starting at 10 with x size 5 has lower 2, so an
  // even i gives start 10 and size 2, and an odd i gives start 12 and size 3. A size of 1 gives a
  // lower half of size 0. With i = 5, x and z take the upper half and y the lower one.
  Vector<int> start(c->start);
  Vector<int> size(c->size);
  for (int axis = 1; axis <= axes && axis <= size.length; ++axis)
  {
    const int lower = c->size[axis] / 2;
    if (i & (1 << (axis - 1)))
    {
      start[axis] = c->start[axis] + lower;
      size[axis] = c->size[axis] - lower;
    }
    else
      size[axis] = lower;
  }
  return new Compartment(source, level, start, size, c, i);
}
} // namespace

// Sons are made at maxlevel, so the caller must raise maxlevel before splitting. The son index
// equals the bit pattern i, and the father learns of its sons only after all four exist. For a 3D
// father, z keeps its full extent.
int MultiCompartmentList::splitCompartment2D(Compartment* c, Compartment*** sons, int& n)
{
  Compartment** made = AllocateSons(4);
  for (int i = 0; i < 4; ++i)
    made[i] = MakeSon(Source(), maxlevel, c, i, 2);
  for (int i = 0; i < 4; ++i)
    c->SetSon(made[i], i);
  *sons = made;
  n = 4;
  return 0;
}

int MultiCompartmentList::splitCompartment3D(Compartment* c, Compartment*** sons, int& n)
{
  Compartment** made = AllocateSons(8);
  for (int i = 0; i < 8; ++i)
    made[i] = MakeSon(Source(), maxlevel, c, i, 3);
  for (int i = 0; i < 8; ++i)
    c->SetSon(made[i], i);
  *sons = made;
  n = 8;
  return 0;
}

// One son with the father's box, at maxlevel and with son index 8, above the 0 to 7 an octant
// split uses.
int MultiCompartmentList::singleChildCompartment(Compartment* c, Compartment** son)
{
  *son = new Compartment(Source(), maxlevel, c->start, c->size, c, 8);
  return 0;
}

// Returns -1 when there is no level or the finest list is empty, otherwise the largest extent of
// the front compartment of the new level. Unlike createNextLevel, it does not set neighbours.
int MultiCompartmentList::createNextLevelSmart()
{
  if (levels.empty())
  {
    std::cout << "List is empty!" << std::endl;
    return -1;
  }
  CompartmentList* coarse = levels.back();
  ++maxlevel;
  // The list exists before the emptiness check, so the empty path must delete it and step maxlevel
  // back.
  CompartmentList* fine = new CompartmentList(Source(), maxlevel, callback);
  if (coarse->compartments.empty())
  {
    // No level is added: the new list goes and the level number is unused.
    std::cout << "Coarse List is empty!" << std::endl;
    delete fine;
    --maxlevel;
    return -1;
  }
  const Compartment* first = coarse->compartments.front();
  const int dim = first->dim;
  // One shape test, made on the first compartment, for the whole level.
  bool flat = false;
  if (dim == 3)
  {
    const int sx = first->size[1], sy = first->size[2], sz = first->size[3];
    // Example: sizes 16×16×4 give 2·4 = 8 < 16, so the level counts as flat and every compartment
    // splits in x and y only, into 8×8×4 sons.
    flat = 2 * sz < sx || 2 * sz < sy;
  }
  for (Compartment* c : coarse->compartments)
  {
    Compartment** sons = nullptr;
    int n = 0;
    if (dim == 3 && !flat)
      splitCompartment3D(c, &sons, n);
    else
      splitCompartment2D(c, &sons, n);
    for (int i = 0; i < n; ++i)
      fine->addElementFront(sons[i]);
    std::free(sons);
  }
  levels.push_back(fine);
  const Compartment* newest = fine->compartments.front();
  int edge = std::max(newest->size[1], newest->size[2]);
  if (dim == 3)
    edge = std::max(edge, newest->size[3]);
  return edge;
}

// Chooses the split per compartment by its own dim, then sets the neighbours of the new list
// before it becomes the finest level. Returns 0, or 1 on an empty chain or empty finest list.
int MultiCompartmentList::createNextLevel()
{
  if (levels.empty())
  {
    std::cout << "List is empty!" << std::endl;
    return 1;
  }
  CompartmentList* coarse = levels.back();
  ++maxlevel;
  CompartmentList* fine = new CompartmentList(Source(), maxlevel, callback);
  if (coarse->compartments.empty())
  {
    std::cout << "Coarse List is empty!" << std::endl;
    delete fine;
    --maxlevel;
    return 1;
  }
  for (Compartment* c : coarse->compartments)
  {
    Compartment** sons = nullptr;
    int n = 0;
    if (c->dim == 3)
      splitCompartment3D(c, &sons, n);
    else
      splitCompartment2D(c, &sons, n);
    for (int i = 0; i < n; ++i)
      fine->addElementFront(sons[i]);
    std::free(sons);
  }
  fine->EvaluateAndSetNeigboursForList();
  levels.push_back(fine);
  return 0;
}

// The smallest extent over axes 1 up to 3, or up to the vector's length if shorter, of the first
// compartment of the finest level only. Example: 8×8×4 gives 4.
int MultiCompartmentList::MinCompartmentSize()
{
  // An empty finest level has no first compartment: 0.
  if (levels.empty() || levels.back()->compartments.empty())
    return 0;
  const Compartment* first = levels.back()->compartments.front();
  int smallest = first->size[1];
  for (int axis = 2; axis <= 3 && axis <= first->GetSize().length; ++axis)
    smallest = std::min(smallest, first->size[axis]);
  return smallest;
}

// Levels are numbered by their position in the chain, from 1, not by each list's own level field.
std::ostream& operator<<(std::ostream& os, const MultiCompartmentList& m)
{
  os << "#####MultiCompartemtList#####" << std::endl;
  int k = 1;
  for (const CompartmentList* l : m.levels)
  {
    os << "Level:" << k++ << std::endl;
    os << *l << std::endl;
  }
  os << "#############################" << std::endl;
  return os;
}

// Forwarders to the finest level (the back of `levels`).

Structure* MultiCompartmentList::GetCellBody()
{
  return levels.back()->cellBody;
}

// The list's own result is dropped, so this always returns 0, as do the other forwarders below
// that return a literal 0.
int MultiCompartmentList::MarkBoundaryCompartments()
{
  levels.back()->MarkBoundaryCompartments();
  return 0;
}

int MultiCompartmentList::SetNeigbour27()
{
  levels.back()->SetNeigbours27();
  return 0;
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction()
{
  return levels.back()->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartment27()
{
  return levels.back()->CalcualteAndSetDistancesFromBodyCompartment27();
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartment()
{
  return levels.back()->CalcualteAndSetDistancesFromBodyCompartment();
}

int MultiCompartmentList::DeleteNonConnectedFromFinestList()
{
  levels.back()->deleteNonConnected();
  return 0;
}

// The threshold is handed on unchanged; its meaning is defined by CompartmentList::reduceList.
int MultiCompartmentList::ReduceFinestList(double threshold)
{
  levels.back()->reduceList(threshold);
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaOfDistance27AndCreateButtonCompList()
{
  levels.back()->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList()
{
  levels.back()->SearchLokalMaximaOfDistance27SharpAndCreateButtonCompList();
  return 0;
}

int MultiCompartmentList::SearchLokalMaximaOfDistance6AndCreateButtonCompList()
{
  levels.back()->SearchLokalMaximaOfDistance6AndCreateButtonCompList();
  return 0;
}

int MultiCompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(
    double minDist, double radius)
{
  levels.back()->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(minDist, radius);
  return 0;
}

int MultiCompartmentList::ExtractSkeleton()
{
  levels.back()->extractSkeleton();
  return 0;
}

int MultiCompartmentList::ExtractSkeleton2()
{
  levels.back()->extractSkeleton2();
  return 0;
}

int MultiCompartmentList::WalkFromButtonsToBodyAndCreateNeuronStructure()
{
  return levels.back()->WalkFromButtonsToBodyAndCreateNeuronStructure();
}

int MultiCompartmentList::AddMark(Mark& mark)
{
  return levels.back()->AddMark(mark);
}

int MultiCompartmentList::DeleteMark(int compartmentId)
{
  return levels.back()->DeleteMark(compartmentId);
}

int MultiCompartmentList::createMarkList(std::list<Mark*>& marks)
{
  return levels.back()->createMarkList(marks);
}
