#ifndef RECONSTRUCTIONLIB_COMPARTMENTREGISTRY_H
#define RECONSTRUCTIONLIB_COMPARTMENTREGISTRY_H

#include <cstdint>

#include "reconstructionlib/compartment/CompartmentPool.h"

class Compartment;

// Every live compartment has a 32-bit handle, so that connection records can
// name their partner in four bytes instead of a pointer's eight: a voxel
// compartment holds up to 52 records. Handles of destroyed compartments are
// reused. A compartment made by new has its pool slot's number as handle
// (see CompartmentPool), found from its address; any other (on the stack,
// built in place) gets one of the handle table here, marked by OwnHandleBit,
// and found through a table by address. Compartments are created and
// destroyed on one thread. When the tables cannot grow, Add says so and ends
// the process with status 1, as the connection stores do.
namespace CompartmentRegistry
{
extern Compartment** slots; // constant-initialised, so usable at any time
// The handle of "no compartment" (a null partner).
constexpr std::uint32_t NullHandle = 0xFFFFFFFFu;
constexpr std::uint32_t OwnHandleBit = CompartmentPool::MaxSlots;

std::uint32_t Add(Compartment* c);
// The handle of a compartment added and not yet removed.
std::uint32_t HandleOf(const Compartment* c);
void Remove(std::uint32_t handle);
inline Compartment* At(std::uint32_t handle)
{
  if (handle == NullHandle)
    return nullptr;
  if (handle & OwnHandleBit)
    return slots[handle & ~OwnHandleBit];
  return CompartmentPool::At(handle);
}
} // namespace CompartmentRegistry

#endif
