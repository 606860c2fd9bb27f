/*
 * Numbers each link from its own static counter, starting at 1, and names it "noName"; the setters
 * only store or append and return 0.
 */
#include "reconstructionlib/graph/Link.h"

#include <cstring>

int Link::IDCounter = 0;

Link::Link() : id(++IDCounter), compartment(nullptr), proximalStructure(nullptr)
{
  SetName("noName");
}

int Link::SetName(const char* text)
{
  // Longer texts are cut at 39 characters; text may be this very name.
  std::size_t n = strnlen(text, sizeof(name) - 1);
  // memmove, since source and destination may overlap.
  std::memmove(name, text, n);
  name[n] = '\0';
  return 0;
}

int Link::IsThisMyName(const char* text) const
{
  // 1 only for an exact match of the whole name.
  return std::strcmp(name, text) == 0 ? 1 : 0;
}

int Link::SetProximalStructure(Structure* s)
{
  proximalStructure = s;
  return 0;
}

int Link::AddDistalStructure(Structure* s)
{
  distalStructures.push_back(s);
  return 0;
}
