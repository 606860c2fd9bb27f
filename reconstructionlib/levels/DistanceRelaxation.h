#ifndef RECONSTRUCTIONLIB_DISTANCERELAXATION_H
#define RECONSTRUCTIONLIB_DISTANCERELAXATION_H

#include <cstdint>
#include <list>

class Compartment;

// The steps a distance transform takes: the kinds it follows (neighbour
// kinds 9..34) and the weight of each kind (indexed by kind, small positive
// integers).
struct RelaxationSteps
{
  const int* kinds;
  int kindCount;
  const int* weightOfKind;

  // Bit k set for each kind k followed.
  std::uint64_t KindMask() const
  {
    std::uint64_t mask = 0;
    for (int i = 0; i < kindCount; ++i)
      mask |= std::uint64_t(1) << kinds[i];
    return mask;
  }
  // The largest weight of a kind followed (0 without kinds).
  int MaxWeight() const
  {
    int largest = 0;
    for (int i = 0; i < kindCount; ++i)
      largest = weightOfKind[kinds[i]] > largest ? weightOfKind[kinds[i]] : largest;
    return largest;
  }
};

// Relaxation of distances from the body until none improves: the body gets 0,
// and a compartment whose distance improved (or the body) passes its
// distance plus the step's weight on to its partners of the steps' kinds.
// Compartments that already hold a distance below the one a path gives keep
// it and pass nothing on. The fixed point does not depend on the order in
// which improved compartments are taken up; they are taken up by rising
// distance, so each passes its distance on once.
void RelaxDistances(Compartment* body, const RelaxationSteps& steps);

// How the grid relaxation counts bits: by the processor's instruction where
// it has one, or portably (the results are the same).
enum class BitCounting
{
  Fastest,
  Portable
};

// How wide the grid relaxation's queued positions are: 32 bits where every
// position of the volume fits, or always 64 (the results are the same).
enum class QueuedPositions
{
  Narrowest,
  Wide
};

// How wide the grid relaxation's held distances are: 16 bits where every
// rank's distance is read before it starts and all of them fit, or always 32
// (the results are the same).
enum class HeldDistances
{
  Narrowest,
  Wide
};

// The same, with the distances held by grid rank while it runs (see
// VoxelGrid): partners of gridded stores are found by position and the
// partners' distances lie side by side, so a step touches no other
// compartment. The distances of `compartments` (the grid's list) are read in
// one walk before it starts. Returns false, having changed nothing, when the
// body or a partner met on the way is not a compartment of that grid.
bool RelaxDistancesOnGrid(Compartment* body, const RelaxationSteps& steps, std::uint32_t gridId,
                          const std::list<Compartment*>& compartments,
                          BitCounting counting = BitCounting::Fastest,
                          QueuedPositions positions = QueuedPositions::Narrowest,
                          HeldDistances held = HeldDistances::Narrowest);

#endif
