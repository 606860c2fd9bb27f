#ifndef TRACER_HOCFILECHECK_H
#define TRACER_HOCFILECHECK_H

#include <ostream>

// Whether the HOC file can be written, checked before the stack is read so
// that a typing error in its name costs no trace: it must not name a folder,
// a pipe, the input stack or the regular file that standard output goes to,
// and it must be possible to write it as
// WriteHocFile does (ReplacingFile.h). The name itself is neither created nor
// changed by the check. 0, or 10005 after one line on `out` saying why.
int CheckHocFileCanBeWritten(const char* hocName, const char* inputName, std::ostream& out);

// True when both names lead to the same file.
bool NamesSameFile(const char* a, const char* b);

#endif
