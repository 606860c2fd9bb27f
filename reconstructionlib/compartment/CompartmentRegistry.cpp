#include "reconstructionlib/compartment/CompartmentRegistry.h"

#include <cstdlib>
#include <iostream>
#include <new>
#include <unordered_map>

namespace CompartmentRegistry
{
Compartment** slots = nullptr;

namespace
{
std::uint32_t used = 0;     // slots handed out so far
std::uint32_t capacity = 0; // slots and free handles allocated
// Room for every handle, so that Remove never allocates (it runs in
// destructors, also while memory is short).
std::uint32_t* freeHandles = nullptr;
std::uint32_t nrOfFree = 0;
// Handles of the table by compartment; empty in a program whose
// compartments are all made by new.
std::unordered_map<const Compartment*, std::uint32_t>* ownHandles = nullptr;

[[noreturn]] void QuitWithoutMemory()
{
  std::cerr << "Compartment: no memory left for the handles of " << used << " compartments, quit!"
            << std::endl;
  std::exit(1);
}

template <class T>
bool GrowArray(T*& array, std::uint32_t newCapacity)
{
  T* grown = static_cast<T*>(std::realloc(array, sizeof(T) * newCapacity));
  if (grown == nullptr)
    return false;
  array = grown;
  return true;
}
} // namespace

std::uint32_t Add(Compartment* c)
{
  std::uint32_t handle;
  if (CompartmentPool::Claim(c, handle))
    return handle;
  if (nrOfFree > 0)
    handle = freeHandles[--nrOfFree];
  else
  {
    if (used == capacity)
    {
      const std::uint32_t newCapacity = capacity == 0 ? 1024 : capacity * 2;
      if (capacity >= 0x40000000u || !GrowArray(slots, newCapacity) ||
          !GrowArray(freeHandles, newCapacity))
        QuitWithoutMemory();
      capacity = newCapacity;
    }
    handle = used++;
  }
  slots[handle] = c;
  try
  {
    if (ownHandles == nullptr)
      ownHandles = new std::unordered_map<const Compartment*, std::uint32_t>;
    (*ownHandles)[c] = handle | OwnHandleBit;
  }
  catch (const std::bad_alloc&)
  {
    QuitWithoutMemory();
  }
  return handle | OwnHandleBit;
}

std::uint32_t HandleOf(const Compartment* c)
{
  if (ownHandles != nullptr && !ownHandles->empty())
  {
    const auto found = ownHandles->find(c);
    if (found != ownHandles->end())
      return found->second;
  }
  return CompartmentPool::SlotOf(c);
}

void Remove(std::uint32_t handle)
{
  if (!(handle & OwnHandleBit))
    return; // the pool slot goes with the compartment's memory
  handle &= ~OwnHandleBit;
  ownHandles->erase(slots[handle]);
  slots[handle] = nullptr;
  freeHandles[nrOfFree++] = handle;
}
} // namespace CompartmentRegistry
