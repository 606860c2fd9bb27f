#ifndef TRACER_HOCFILECHECK_H
#define TRACER_HOCFILECHECK_H

#include <ostream>

#include "foundation/outputs/OutputDecision.h"
#include "foundation/outputs/OutputTarget.h"

// Spindlow's result when the HOC file cannot be written.
constexpr int HocFileError = 10005;

// Says on `out` why the HOC file `hocName` cannot be written.
void ReportHocFileRefusal(const std::string& hocName, const OutputRefusal& refusal,
                          std::ostream& out);

// Whether the HOC file can be written to the resolved target, checked before
// the stack is read so that a typing error in its name costs no trace; the
// input stack, known by `inputStack`, is never replaced. The name itself is
// neither created nor changed by the check. 0, or HocFileError after one
// line on `out` saying why.
int CheckHocFileCanBeWritten(const OutputTarget& hocFile, const KeptFile& inputStack,
                             std::ostream& out);

#endif
