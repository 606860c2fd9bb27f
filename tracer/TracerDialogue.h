#ifndef TRACER_TRACERDIALOGUE_H
#define TRACER_TRACERDIALOGUE_H

#include <istream>
#include <ostream>
#include <string>

enum class DialogueOutcome
{
  Accepted,
  Exit,    // "E" answered, or the input ended or was unreadable
  Refused  // an answer Spindlow cannot use: the reason says which and why
};

// Writes the banner once, then runs dialogue passes until the answer is
// accept or exit; fills the settings of TracerSettings.h. An answer that
// cannot be used (a file name longer than its buffer holds, a coordinate that
// is not a whole number of the int range) ends the dialogue as Refused with
// `refusal` set to the reason, for standard error.
DialogueOutcome RunTracerDialogue(std::istream& in, std::ostream& out, std::string& refusal);

#endif
