#ifndef TRACER_TRACERDIALOGUE_H
#define TRACER_TRACERDIALOGUE_H

#include <istream>
#include <ostream>

enum class DialogueOutcome
{
  Accepted,
  Exit // "E" answered, or the input ended or was unreadable
};

// Writes the banner once, then runs dialogue passes until the answer is
// accept or exit; fills the settings of TracerSettings.h.
DialogueOutcome RunTracerDialogue(std::istream& in, std::ostream& out);

#endif
