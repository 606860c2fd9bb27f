#ifndef FOUNDATION_TIFFSTACKOUTPUT_H
#define FOUNDATION_TIFFSTACKOUTPUT_H

#include "foundation/outputs/OutputDecision.h"

// What a TIFF stack may be written to: libtiff seeks in the file and reads
// back its page chain, so only a regular file (new or replaced) or a block
// device can hold one.
inline OutputRules TiffStackOutputRules()
{
  OutputRules rules;
  rules.content = "a TIFF stack";
  rules.pipes = false;
  rules.characterDevices = false;
  return rules;
}

#endif
