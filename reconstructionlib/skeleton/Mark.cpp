/*
 * Each new mark takes the next value of the shared counter as its id and starts with a label
 * naming that id. Every label set afterwards goes through SetBlankAnd, which adds a leading blank
 * and cuts the text to LabelLength.
 */
#include "reconstructionlib/skeleton/Mark.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int Mark::idCounter = 0;

Mark::Mark() : flag(1), state(DEFAULT), compartmentId(-1), position(3), id(idCounter++)
{
  position[1] = position[2] = position[3] = 0;
  SetDefaultLabel();
}

Mark::Mark(const Vector<int>& where, State state, int compartmentId)
    : flag(1), state(state), compartmentId(compartmentId), position(where), id(idCounter++)
{
  SetDefaultLabel();
}

void Mark::SetDefaultLabel()
{
  std::snprintf(label, sizeof(label), "label id:%d", id);
}

void Mark::SetBlankAnd(const char* text)
{
  // Built aside first: text may be this mark's own label.
  std::string joined = " ";
  if (text != nullptr)
    joined += text;
  // Example: a 50-character text is 51 characters with the blank and is cut to 42, so copying 43
  // bytes with the terminator fits label.
  joined.resize(std::min<std::size_t>(joined.size(), LabelLength));
  std::memcpy(label, joined.c_str(), joined.size() + 1);
}

int Mark::operator=(Mark& other)
{
  id = other.id;
  state = other.state;
  position = other.position;
  compartmentId = other.compartmentId;
  flag = other.flag;
  // Because SetBlankAnd adds a blank, copying a label that already starts with one gives two.
  SetBlankAnd(other.label);
  return 0;
}

int Mark::SetMarkLabel(const char* text)
{
  SetBlankAnd(text);
  return 0;
}

int Mark::GetMarkLabel(char* buffer) const
{
  if (buffer != nullptr)
    std::snprintf(buffer, LabelLength + 2, " %s", label);
  return 0;
}
