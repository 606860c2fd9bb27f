#ifndef TRACER_HOCFILE_H
#define TRACER_HOCFILE_H

#include <string>

#include "foundation/outputs/OutputDecision.h"
#include "foundation/outputs/OutputTarget.h"

class Cellbody;

// Writes the HOC file to the target checked before the trace: the header,
// which names the input stack as typed, then the morphology of the neuron
// graph. 0, or HocFileError when the file cannot be made, is the input stack
// (known by its identity), or cannot be written completely.
int WriteHocFile(Cellbody* cellbody, const OutputTarget& hocFile, const KeptFile& inputStack);

// The input name as it may stand inside a /* */ comment: "*/" cannot close it.
std::string CommentSafe(const std::string& text);

#endif
