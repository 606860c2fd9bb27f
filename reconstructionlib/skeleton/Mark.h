#ifndef RECONSTRUCTIONLIB_MARK_H
#define RECONSTRUCTIONLIB_MARK_H

#include "foundation/containers/SystemVector.h"

// A dendrite termination recorded by voxel position, so that terminations can
// be listed, added by hand and removed outside the automatic search.
class Mark
{
public:
  enum State
  {
    DEFAULT = 0,
    FROMTERMINATIONLIST = 1
  };

  // A label holds at most this many characters and its terminator.
  static const int LabelLength = 42;

  static int idCounter;

  char flag;
  char label[LabelLength + 1];
  State state;
  int compartmentId;  // -1 for none
  Vector<int> position;
  int id;

  Mark();
  Mark(const Vector<int>& position, State state, int compartmentId);
  Mark(const Mark&) = delete;

  // Copies id, state, position, compartment id and flag; the label becomes a
  // blank and the other's label. Returns 0.
  int operator=(Mark& other);
  // The label becomes a blank and the text (a null text counts as empty),
  // cut to LabelLength characters. Returns 0.
  int SetMarkLabel(const char* text);
  // Writes a blank and the label into buffer, which must hold
  // LabelLength + 2 characters. Returns 0.
  int GetMarkLabel(char* buffer) const;

private:
  void SetBlankAnd(const char* text);
  void SetDefaultLabel();
};

#endif
