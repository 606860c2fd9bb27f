#ifndef FOUNDATION_LIST_H
#define FOUNDATION_LIST_H

#include <new>
#include <type_traits>

#include "foundation/memory/MemoryManagement.h"

// Singly linked list whose nodes come from the page pool. The list is one
// user of the pool for its whole life; nodes are never freed one by one but
// come back with the pool's pages when the last user goes. Walk it with
// `cursor = head`, then GetElement / Move, or with a node pointer of one's
// own where walks nest.
template <class T>
class List
{
  static_assert(std::is_trivially_destructible<T>::value,
                "list nodes are never destroyed one by one");

public:
  struct Node
  {
    T element;
    Node* next;
  };

  // Bytes one node takes from a page.
  static constexpr std::size_t nodeBytes = sizeof(Node);

  MemoryManagement pool;
  Node* head;
  Node* tail;
  Node* cursor;
  int count;

  List() : pool(50), head(nullptr), tail(nullptr), cursor(nullptr), count(0) {}

  List(const List&) = delete;
  List& operator=(const List&) = delete;

  ~List()
  {
    head = tail = cursor = nullptr;
    count = 0;
  }

  int Append(const T& v)
  {
    static_assert(alignof(Node) <= alignof(void*), "pool requests are pointer aligned");
    Node* node = new (pool.GetMemory(static_cast<int>(sizeof(Node)))) Node{v, nullptr};
    if (tail == nullptr)
      head = node;
    else
      tail->next = node;
    tail = node;
    ++count;
    return 0;
  }

  int GetElement(T& out) const
  {
    if (cursor == nullptr)
      return 0;
    out = cursor->element;
    return 1;
  }

  int Move()
  {
    if (cursor == nullptr)
      return 0;
    cursor = cursor->next;
    return cursor != nullptr ? 1 : 0;
  }
};

#endif
