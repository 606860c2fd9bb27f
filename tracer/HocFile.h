#ifndef TRACER_HOCFILE_H
#define TRACER_HOCFILE_H

#include <string>

class Cellbody;

// Writes the HOC file named in the dialogue: the header, then the morphology
// of the neuron graph. 0, or 10005 when the file cannot be opened, names the
// input stack, or cannot be written completely.
int WriteHocFile(Cellbody* cellbody);

// The input name as it may stand inside a /* */ comment: "*/" cannot close it.
std::string CommentSafe(const std::string& text);

#endif
