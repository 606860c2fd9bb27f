#include "reconstructionlib/compartment/ShellPlace.h"

#include <vector>

namespace
{
struct Node
{
  int number;
  std::uint32_t rest;
  std::uint32_t references;
};

// The nodes of all labels, and the handles of released nodes for reuse.
// Never destroyed: compartments may outlive static destruction.
struct Pool
{
  std::vector<Node> nodes;
  // Reserved as large as nodes, so that releasing never allocates.
  std::vector<std::uint32_t> unused;
};

Pool& ThePool()
{
  static Pool* pool = new Pool;
  return *pool;
}

void Retain(std::uint32_t handle)
{
  if (handle != ShellPlace::NoLabel)
    ++ThePool().nodes[handle].references;
}

// Drops one reference, and with the last one the node and, in turn, its rest.
void Release(std::uint32_t handle)
{
  Pool& pool = ThePool();
  while (handle != ShellPlace::NoLabel)
  {
    Node& node = pool.nodes[handle];
    if (--node.references > 0)
      return;
    pool.unused.push_back(handle);
    handle = node.rest;
  }
}

// A new node holding one reference, in front of rest (retained).
std::uint32_t MakeNode(int number, std::uint32_t rest)
{
  Pool& pool = ThePool();
  std::uint32_t handle;
  if (!pool.unused.empty())
  {
    handle = pool.unused.back();
    pool.unused.pop_back();
    pool.nodes[handle] = Node{number, rest, 1};
  }
  else
  {
    handle = static_cast<std::uint32_t>(pool.nodes.size());
    pool.nodes.push_back(Node{number, rest, 1});
    pool.unused.reserve(pool.nodes.capacity());
  }
  Retain(rest);
  return handle;
}
} // namespace

int ShellPlace::FirstNumber() const
{
  return ThePool().nodes[label].number;
}

void ShellPlace::PushFront(int number)
{
  const std::uint32_t front = MakeNode(number, label);
  Release(label);
  label = front;
}

void ShellPlace::ShareLabelOf(const ShellPlace& other)
{
  Retain(other.label);
  Release(label);
  label = other.label;
}

void ShellPlace::ClearLabel()
{
  Release(label);
  label = NoLabel;
}

std::list<int> ShellPlace::Numbers() const
{
  std::list<int> numbers;
  const Pool& pool = ThePool();
  for (std::uint32_t h = label; h != NoLabel; h = pool.nodes[h].rest)
    numbers.push_back(pool.nodes[h].number);
  return numbers;
}

void ShellPlace::SetNumbers(const std::list<int>& numbers)
{
  ClearLabel();
  for (auto n = numbers.rbegin(); n != numbers.rend(); ++n)
    PushFront(*n);
}
