#ifndef TRACER_HOCFILECHECK_H
#define TRACER_HOCFILECHECK_H

#include <ostream>

#include "foundation/outputs/OutputDecision.h"

// What the HOC file may be: a regular file (new or replaced) or a character
// device such as /dev/null, never a folder, a pipe, the input stack or the
// regular file that standard output goes to.
OutputRules HocFileRules(const char* inputName);

// Says on `out` why the HOC file cannot be written.
void ReportHocFileRefusal(const char* hocName, const OutputRefusal& refusal, std::ostream& out);

// Whether the HOC file can be written, checked before the stack is read so
// that a typing error in its name costs no trace. The name itself is
// neither created nor changed by the check. 0, or 10005 after one line on
// `out` saying why.
int CheckHocFileCanBeWritten(const char* hocName, const char* inputName, std::ostream& out);

#endif
