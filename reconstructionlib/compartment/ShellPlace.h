#ifndef RECONSTRUCTIONLIB_SHELLPLACE_H
#define RECONSTRUCTIONLIB_SHELLPLACE_H

#include <cstdint>
#include <limits>
#include <list>

// A compartment's place in the shell model: its shell distance `distance2`
// (unit steps from the body; Compartment::Unreached until a shell transform
// reaches it) and the label of its piece of the shell, a list of numbers.
//
// A label is a handle to an immutable node (number, rest) of a process-wide
// pool; copying a label shares its node, putting a number in front makes one
// new node whose rest is the old label. So all compartments of a piece share
// one node, and a piece's label shares, as its tail, the label of the piece
// it grew from: labelling a level costs one node per piece, whatever the
// path lengths. The place is 8 bytes and allocates nothing of its own.
// Like every compartment operation, it runs on one thread.
class ShellPlace
{
public:
  // The shell distance of a place no shell transform has reached.
  static constexpr int NoDistance = std::numeric_limits<int>::max();

  int distance2 = NoDistance;

  ShellPlace() = default;
  ~ShellPlace() { ClearLabel(); }
  ShellPlace(const ShellPlace&) = delete;
  ShellPlace& operator=(const ShellPlace&) = delete;

  bool HasLabel() const { return label != NoLabel; }
  // The label's first number; the label must not be empty.
  int FirstNumber() const;
  void PushFront(int number);
  // This label becomes the other's (shared, not copied).
  void ShareLabelOf(const ShellPlace& other);
  void ClearLabel();
  std::list<int> Numbers() const;
  void SetNumbers(const std::list<int>& numbers);
  // Equal handles mean equal labels; NoLabel for an empty label.
  std::uint32_t LabelHandle() const { return label; }

  static constexpr std::uint32_t NoLabel = 0xFFFFFFFFu;

private:
  std::uint32_t label = NoLabel;
};

// The shell place of a compartment in a program that keeps no shell model:
// no bytes, never reached, never labelled.
class NoShellPlace
{
public:
  static constexpr int distance2 = ShellPlace::NoDistance;

  bool HasLabel() const { return false; }
  void ClearLabel() {}
  void SetNumbers(const std::list<int>&) {}
  std::uint32_t LabelHandle() const { return ShellPlace::NoLabel; }
};

#endif
