#ifndef RECONSTRUCTIONLIB_LINK_H
#define RECONSTRUCTIONLIB_LINK_H

#include <iosfwd>
#include <list>

class Compartment;
class Structure;

// Where paths towards the cell body merge: one proximal structure (towards
// the body) and its distal structures in the order they were added.
class Link
{
public:
  char name[40];  // at most 39 characters and the terminator
  int id;
  Compartment* compartment;  // branch point; none for loaded links
  Structure* proximalStructure;
  std::list<Structure*> distalStructures;

  // Separate from the structures' counter; never reset.
  static int IDCounter;

  Link();

  // Copies at most 39 characters of text; a longer text is cut.
  int SetName(const char* text);
  int IsThisMyName(const char* text) const;
  int SetProximalStructure(Structure* s);
  int AddDistalStructure(Structure* s);
  int measureRadii(double threshold);
};

// HOC text of every distal structure, in list order.
std::ostream& operator<<(std::ostream& os, const Link& l);

#endif
