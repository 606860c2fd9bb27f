#ifndef FOUNDATION_SPARESLAB_H
#define FOUNDATION_SPARESLAB_H

#include <cstddef>

// One spare storage block per thread and element type for large slabs. The
// filter builds a matrix of the same size for every block and time step on
// each thread; handing the released slab to the next matrix spares the
// system the unmapping, mapping and first-touch faults of a hundred
// megabytes each time. Contents are never cleared: slab users write before
// they read, as with fresh storage.
template <class T>
class SpareSlab
{
public:
  // Slabs below this many entries go back to the allocator at once.
  static constexpr std::size_t kMinEntries = std::size_t(1) << 20;

  // A kept slab of at least `entries` entries and at most twice that, with
  // its capacity in `capacity`; nullptr when there is none.
  static T* Take(std::size_t entries, std::size_t& capacity)
  {
    Holder& h = Spare();
    if (h.slab == nullptr || h.entries < entries || h.entries / 2 > entries)
      return nullptr;
    T* slab = h.slab;
    capacity = h.entries;
    h.slab = nullptr;
    h.entries = 0;
    return slab;
  }

  // Keeps a large slab (releasing the one kept before) or releases it.
  static void Give(T* slab, std::size_t capacity)
  {
    if (slab == nullptr)
      return;
    if (capacity < kMinEntries) {
      delete[] slab;
      return;
    }
    Holder& h = Spare();
    delete[] h.slab;
    h.slab = slab;
    h.entries = capacity;
  }

  // Frees this thread's kept slab, if any.
  static void Release()
  {
    Holder& h = Spare();
    delete[] h.slab;
    h.slab = nullptr;
    h.entries = 0;
  }

  // Makes this thread's holder now: an object made after this call that
  // gives its slabs back when it goes still finds the holder (a thread's
  // objects go in the reverse order of their making).
  static void Ready() { Spare(); }

private:
  struct Holder
  {
    T* slab = nullptr;
    std::size_t entries = 0;
    ~Holder() { delete[] slab; }
  };

  static Holder& Spare()
  {
    thread_local Holder holder;
    return holder;
  }
};

#endif
