#ifndef RECONSTRUCTIONLIB_SPARSELIST_H
#define RECONSTRUCTIONLIB_SPARSELIST_H

#include <cstddef>
#include <list>
#include <memory>
#include <utility>

// A std::list that costs one pointer while it was never filled. Most of the
// millions of voxel compartments never carry downhill paths or shell
// indices; those that do get an ordinary list.
template <class T>
class SparseList
{
public:
  using iterator = typename std::list<T>::iterator;
  using const_iterator = typename std::list<T>::const_iterator;

  SparseList() = default;
  SparseList(const SparseList& other)
      : items(other.items ? std::make_unique<std::list<T>>(*other.items) : nullptr)
  {
  }
  SparseList& operator=(const SparseList& other)
  {
    if (this != &other)
      items = other.items ? std::make_unique<std::list<T>>(*other.items) : nullptr;
    return *this;
  }
  SparseList& operator=(std::list<T> list)
  {
    if (list.empty())
      items.reset();
    else
      items = std::make_unique<std::list<T>>(std::move(list));
    return *this;
  }
  operator std::list<T>() const { return items ? *items : std::list<T>(); }

  bool empty() const { return !items || items->empty(); }
  std::size_t size() const { return items ? items->size() : 0; }
  iterator begin() { return items ? items->begin() : Unfilled().begin(); }
  iterator end() { return items ? items->end() : Unfilled().end(); }
  const_iterator begin() const { return items ? items->cbegin() : Unfilled().cbegin(); }
  const_iterator end() const { return items ? items->cend() : Unfilled().cend(); }
  T& front() { return items->front(); }
  T& back() { return items->back(); }

  void push_back(const T& value) { Filled().push_back(value); }
  void push_front(const T& value) { Filled().push_front(value); }
  void clear() { items.reset(); }

private:
  std::list<T>& Filled()
  {
    if (!items)
      items = std::make_unique<std::list<T>>();
    return *items;
  }
  // The one empty list that every unfilled SparseList iterates; never changed.
  static std::list<T>& Unfilled()
  {
    static std::list<T> none;
    return none;
  }

  std::unique_ptr<std::list<T>> items;
};

#endif
