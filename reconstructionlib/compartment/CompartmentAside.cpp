/*
 * Keeps walk fields beside compartments in a map keyed by address. Find and Drop skip hashing
 * while the map is empty. Get makes an entry on first use.
 */
#include "reconstructionlib/compartment/CompartmentAside.h"

#include <cstdlib>
#include <iostream>
#include <new>
#include <unordered_map>

namespace
{
std::unordered_map<const Compartment*, CompartmentAside>& Entries()
{
  static std::unordered_map<const Compartment*, CompartmentAside> entries;
  return entries;
}
} // namespace

namespace CompartmentAsides
{
const CompartmentAside* Find(const Compartment* c)
{
  auto& entries = Entries();
  // Most compartments never get an entry, so an empty map answers without a lookup.
  if (entries.empty())
    return nullptr;
  auto it = entries.find(c);
  return it == entries.end() ? nullptr : &it->second;
}

CompartmentAside& Get(const Compartment* c)
{
  try
  {
    // A new entry takes the defaults: zero counts and null pointers.
    return Entries()[c];
  }
  catch (const std::bad_alloc&)
  {
    std::cerr << "Compartment: no memory left for the paths through a compartment, quit!"
              << std::endl;
    std::exit(1);
  }
}

void Drop(const Compartment* c)
{
  auto& entries = Entries();
  if (!entries.empty())
    entries.erase(c);
}
} // namespace CompartmentAsides
