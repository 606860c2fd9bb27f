/*
 * Owns one level's compartments in a std::list, kept in step with nrOfCompartments by every add
 * and erase. Erasing goes through eraseElement, which takes the compartment out of its shell list
 * before deleting it. Both pruning passes spare the body and every compartment named by the
 * button, link or shell lists, checked against one sorted pointer vector per pass, so those lists
 * never hold deleted pointers. The destructor deletes all compartments and releases the level's
 * voxel grid.
 */
#include "reconstructionlib/levels/CompartmentList.h"

#include <algorithm>
#include <iostream>

int CompartmentList::IDCounter = 0;

CompartmentList::~CompartmentList()
{
  // Each compartment leaves its partners' connection lists as it goes; the
  // other lists only refer to compartments of this one.
  for (Compartment* c : compartments)
    delete c;
  compartments.clear();
  // NoGrid means this list never got a grid.
  if (voxelGrid != VoxelGrid::NoGrid)
    VoxelGrid::Release(voxelGrid);
  shellLists.clear();
  ButtonCompList.clear();
  LinkCompList.clear();
}

int CompartmentList::addElementFront(Compartment* c)
{
  compartments.push_front(c);
  ++nrOfCompartments;
  return 0;
}

int CompartmentList::addElementEnd(Compartment* c)
{
  compartments.push_back(c);
  ++nrOfCompartments;
  return 0;
}

int CompartmentList::insertElement(Position p, Compartment* c)
{
  compartments.insert(p, c);
  ++nrOfCompartments;
  return 0;
}

int CompartmentList::deleteElement(Position p)
{
  // p must point at an element; the following position is discarded.
  eraseElement(p);
  return 0;
}

void CompartmentList::RemoveFromShellList(Compartment* c)
{
  // distance2 indexes shellLists; a negative or too large value means the compartment sits in no
  // shell list.
  const int s = c->shell.distance2;
  if (s >= 0 && static_cast<std::size_t>(s) < shellLists.size())
    shellLists[static_cast<std::size_t>(s)].remove(c);
}

CompartmentList::Position CompartmentList::eraseElement(Position p)
{
  RemoveFromShellList(*p);
  delete *p;
  --nrOfCompartments;
  return compartments.erase(p);
}

CompartmentList::Position CompartmentList::GetCompartmentByListID(int n)
{
  // A negative n, or one at or past the size, yields end(); n = 2 gives the third compartment
  // after a walk of two steps.
  if (n < 0)
    return compartments.end();
  Position p = compartments.begin();
  for (int i = 0; i < n && p != compartments.end(); ++i)
    ++p;
  return p;
}

std::vector<Compartment*> CompartmentList::ReferencedCompartments() const
{
  std::vector<Compartment*> referenced(ButtonCompList.begin(), ButtonCompList.end());
  referenced.insert(referenced.end(), LinkCompList.begin(), LinkCompList.end());
  for (const std::list<Compartment*>& shell : shellLists)
    referenced.insert(referenced.end(), shell.begin(), shell.end());
  if (bodyCompartment != nullptr)
    referenced.push_back(bodyCompartment);
  // Sorted so IsReferenced can binary search; duplicates do no harm.
  std::sort(referenced.begin(), referenced.end());
  return referenced;
}

bool CompartmentList::IsReferenced(Compartment* c, const std::vector<Compartment*>& referenced) const
{
  // The BODY flag keeps a body compartment even when bodyCompartment names another.
  return (c->flags & BODY) != 0 || std::binary_search(referenced.begin(), referenced.end(), c);
}

int CompartmentList::reduceList(double threshold)
{
  // Both flag passes run over every compartment before any is erased.
  for (Compartment* c : compartments)
    c->IsThereStructureOnMySurface(threshold);
  for (Compartment* c : compartments)
    c->AmIASingleOrDoIHaveNeigbours();
  // The body and compartments still named by the termination, link or shell
  // lists stay, so that none of those pointers is left dangling.
  const std::vector<Compartment*> referenced = ReferencedCompartments();
  for (Position p = compartments.begin(); p != compartments.end();)
  {
    Compartment* c = *p;
    // A compartment stays when it has structure on its surface and is not single.
    const bool keep = (c->flags & STRUCTUREONMYSURFACE) != 0 && (c->flags & SINGLE) == 0;
    if (keep || IsReferenced(c, referenced))
      ++p;
    else
      p = eraseElement(p);
  }
  return 0;
}

int CompartmentList::deleteNonConnected()
{
  const std::vector<Compartment*> referenced = ReferencedCompartments();
  for (Position p = compartments.begin(); p != compartments.end();)
  {
    Compartment* c = *p;
    // Compartments reached by the distance march all stay.
    if (c->distance != Compartment::Unreached)
    {
      ++p;
      continue;
    }
    // Unreached end points are kept, with a warning.
    if (c->flags & ENDPOINT)
    {
      std::cout << "Warning try to delete Endpoint Compartment!!!!" << std::endl;
      ++p;
    }
    else if (IsReferenced(c, referenced))
      ++p;
    else
      p = eraseElement(p);
  }
  return 0;
}

int CompartmentList::PrintCompartmentWithId(int wanted)
{
  for (Compartment* c : compartments)
  {
    if (c->id == wanted)
    {
      std::cout << *c << std::endl;
      return 0;
    }
  }
  std::cout << "Can not find any compartment with id" << wanted << std::endl;
  return 1;
}

std::ostream& operator<<(std::ostream& os, const CompartmentList& list)
{
  os << "*****CompartmentList*****" << std::endl;
  os << "ID:" << list.id << std::endl;
  os << "Nr of compartments:" << list.nrOfCompartments << std::endl;
  os << "First Element:" << std::endl;
  // The first compartment is printed only when the list has one.
  if (!list.compartments.empty())
    os << *list.compartments.front() << std::endl;
  os << "*************************" << std::endl;
  return os;
}
