// Terminations set and removed by hand through marks.
#include <iostream>

#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/skeleton/Mark.h"

namespace
{
// The error codes AddMark and DeleteMark return; 0 means success.
const int CouldNotFindTermination = 10002;
const int AlreadyATermination = 10003;
const int NotConnected = 10004;
} // namespace

int CompartmentList::createMarkList(std::list<Mark*>& marks)
{
  // Each compartment in ButtonCompList becomes a mark, allocated with new, at its start position;
  // the list receives the pointers.
  for (Compartment* t : ButtonCompList)
    marks.push_back(new Mark(t->start, Mark::FROMTERMINATIONLIST, t->id));
  return 0;
}

int CompartmentList::AddMark(Mark& mark)
{
  std::cout << "Try to add mark at position" << std::endl;
  for (int i = 1; i <= mark.position.length; ++i)
    std::cout << i << ":" << mark.position[i] << std::endl;
  std::cout << std::endl;

  Compartment* found = nullptr;
  // A position needs x, y and z.
  if (mark.position.length >= 3)
    for (Compartment* c : compartments)
      if (c->IsPointInCompartment(mark.position))
      {
        found = c;
        break;
      }
  if (found == nullptr)
  {
    mark.compartmentId = -1;
    std::cout << "Could not find compartment" << std::endl;
    return CouldNotFindTermination;
  }
  // The endpoint test comes before the connection test, so a compartment with both flags returns
  // AlreadyATermination.
  if (found->flags & ENDPOINT)
  {
    mark.compartmentId = -1;
    std::cout << "This compartment is already a terminarion" << std::endl;
    return AlreadyATermination;
  }
  if (found->flags & NOTCONNECTED)
  {
    mark.compartmentId = -1;
    std::cout << "This compartment is not connected" << std::endl;
    return NotConnected;
  }
  // The flag and the list entry are set together so that DeleteMark can clear both.
  found->flags |= ENDPOINT;
  ButtonCompList.push_back(found);
  mark.compartmentId = found->id;
  std::cout << "Added new Termination with ID:" << std::endl;
  return 0;
}

int CompartmentList::DeleteMark(int compartmentId)
{
  // Only the first entry with the id is removed, and the loop returns at once after erase, so the
  // erased iterator is never advanced.
  for (auto t = ButtonCompList.begin(); t != ButtonCompList.end(); ++t)
    if ((*t)->id == compartmentId)
    {
      (*t)->flags &= ~ENDPOINT;
      ButtonCompList.erase(t);
      return 0;
    }
  return CouldNotFindTermination;
}

// Leaves ButtonCompList unchanged and returns 0.
int CompartmentList::updateButtonCompListWithMarkList(std::list<Mark*>& /*marks*/)
{
  return 0;
}
