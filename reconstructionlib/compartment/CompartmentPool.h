#ifndef RECONSTRUCTIONLIB_COMPARTMENTPOOL_H
#define RECONSTRUCTIONLIB_COMPARTMENTPOOL_H

#include <cstddef>
#include <cstdint>

class Compartment;

// The memory of the compartments made by new: slots of one compartment's
// size in chunks of 4096, without a heap block's header and rounding each.
// A slot's number is the compartment's registry handle, so the pool is also
// the handle table of these compartments: the handle gives the address by
// arithmetic. Freed slots are reused, the last freed first. Compartments are
// made and destroyed on one thread.
namespace CompartmentPool
{
constexpr int ChunkBits = 12;
constexpr std::uint32_t SlotsPerChunk = std::uint32_t(1) << ChunkBits;
// Slot numbers stay below this bit, which marks the registry's own handles.
constexpr std::uint32_t MaxSlots = 0x40000000u;

// First slot of each chunk; constant-initialised, so usable at any time.
extern char* const* chunks;
extern const std::size_t slotBytes;

inline Compartment* At(std::uint32_t slot)
{
  return reinterpret_cast<Compartment*>(chunks[slot >> ChunkBits] +
                                        (slot & (SlotsPerChunk - 1)) * slotBytes);
}

// The slot number of a compartment built in a slot.
std::uint32_t SlotOf(const Compartment* c);
// A slot for a compartment about to be built; null when memory ran out.
void* Allocate();
void Free(void* slot);
// True, with its slot number, when c is built in the slot handed out last
// (once per slot).
bool Claim(const Compartment* c, std::uint32_t& slot);
// Slots in use.
std::uint64_t Used();
} // namespace CompartmentPool

#endif
