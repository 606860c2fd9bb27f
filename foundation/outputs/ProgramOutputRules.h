#ifndef FOUNDATION_PROGRAMOUTPUTRULES_H
#define FOUNDATION_PROGRAMOUTPUTRULES_H

#include "foundation/outputs/OutputDecision.h"

// What each program may write its output to, side by side. Neither writes
// to a folder, a socket, a block device or the regular file its standard
// output goes to.

// Spindlow's HOC file: a regular file (new or replaced) or a character
// device such as /dev/null, never a pipe (opening one to check it, and
// closing it again, would end its reader's input before the file is
// written) nor the input stack, known by its identity.
inline OutputRules HocFileRules(const KeptFile& inputStack)
{
  OutputRules rules;
  rules.content = "a HOC file";
  rules.subject = "The HOC file";
  rules.pipes = false;
  rules.keep = inputStack;
  return rules;
}

// Dorvane's TIFF stack: libtiff seeks in the file and reads back its page
// chain, so only a regular file (new or replaced) can hold one.
inline OutputRules TiffStackOutputRules()
{
  OutputRules rules;
  rules.content = "a TIFF stack";
  rules.pipes = false;
  rules.characterDevices = false;
  return rules;
}

#endif
