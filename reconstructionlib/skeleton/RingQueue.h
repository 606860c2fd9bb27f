#ifndef RECONSTRUCTIONLIB_RINGQUEUE_H
#define RECONSTRUCTIONLIB_RINGQUEUE_H

#include <cstddef>
#include <vector>

// First in, first out, in a ring that doubles when full.
template <class T>
class RingQueue
{
public:
  bool empty() const { return size == 0; }
  const T& front() const { return ring[head]; }
  void pop_front()
  {
    head = (head + 1) & (ring.size() - 1);
    --size;
  }
  void push_back(T value)
  {
    if (size == ring.size())
      Grow();
    ring[(head + size++) & (ring.size() - 1)] = value;
  }

private:
  void Grow()
  {
    std::vector<T> wider(ring.empty() ? 64 : ring.size() * 2);
    for (std::size_t i = 0; i < size; ++i)
      wider[i] = ring[(head + i) & (ring.size() - 1)];
    ring.swap(wider);
    head = 0;
  }
  std::vector<T> ring; // size a power of two
  std::size_t head = 0;
  std::size_t size = 0;
};

#endif
