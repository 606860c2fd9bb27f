#ifndef RECONSTRUCTIONLIB_COMPARTMENTREGISTRY_H
#define RECONSTRUCTIONLIB_COMPARTMENTREGISTRY_H

#include <cstdint>

class Compartment;

// Every live compartment has a 32-bit handle, so that connection records can
// name their partner in four bytes instead of a pointer's eight: a voxel
// compartment holds up to 52 records. Handles of destroyed compartments are
// reused. Compartments are created and destroyed on one thread. When the
// handle table cannot grow, Add says so and ends the process with status 1,
// as the connection stores do.
namespace CompartmentRegistry
{
extern Compartment** slots; // constant-initialised, so usable at any time
// The handle of "no compartment" (a null partner).
constexpr std::uint32_t NullHandle = 0xFFFFFFFFu;

std::uint32_t Add(Compartment* c);
void Remove(std::uint32_t handle);
inline Compartment* At(std::uint32_t handle)
{
  return handle == NullHandle ? nullptr : slots[handle];
}
} // namespace CompartmentRegistry

#endif
