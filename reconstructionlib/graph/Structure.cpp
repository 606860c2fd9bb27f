/*
 * Numbers each structure from one counter shared by all kinds, starting at 1, with type 0 and no
 * links. Cellbody, Dendrite and Button then overwrite type with 1, 2 and 3, the codes the writers
 * test. The setters only store or append and return 0.
 */
#include "reconstructionlib/graph/Structure.h"

#include <cstring>

int Structure::IDCounter = 0;

Structure::Structure()
  : id(++IDCounter), type(0), nseg(0), proximalLink(nullptr), distalLink(nullptr),
    compartment(nullptr)
{
  SetName("noName");
}

Structure::~Structure() = default;

int Structure::SetName(const char* text)
{
  // Longer texts are cut at 39 characters; text may be this very name.
  std::size_t n = strnlen(text, sizeof(name) - 1);
  // memmove, since source and destination may overlap.
  std::memmove(name, text, n);
  name[n] = '\0';
  return 0;
}

int Structure::IsThisMyName(const char* text) const
{
  return std::strcmp(name, text) == 0 ? 1 : 0;
}

int Structure::SetProximalLink(Link* link)
{
  proximalLink = link;
  return 0;
}

int Structure::SetDistalLink(Link* link)
{
  distalLink = link;
  return 0;
}

int Structure::SetCompartment(Compartment* c)
{
  compartment = c;
  return 0;
}

int Structure::SetGeometricComps(std::list<Compartment*> comps)
{
  // The list arrives by value, so the structure keeps its own copy of the pointers.
  geometricComps = comps;
  return 0;
}

int Structure::addPoint3D(const bla::Vector<double>& point)
{
  points.push_back(point);
  return 0;
}

Cellbody::Cellbody() { type = 1; }

Dendrite::Dendrite() { type = 2; }

Button::Button() { type = 3; }
