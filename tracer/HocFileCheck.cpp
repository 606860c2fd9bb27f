#include "tracer/HocFileCheck.h"

#include "foundation/outputs/ReplacingFile.h"

namespace
{
constexpr int HocFileError = 10005;
} // namespace

OutputRules HocFileRules(const char* inputName)
{
  OutputRules rules;
  rules.content = "a HOC file";
  // Opening a pipe to check it, and closing it again, would end its
  // reader's input before the file is written.
  rules.pipes = false;
  rules.keep = inputName;
  return rules;
}

void ReportHocFileRefusal(const char* hocName, const OutputRefusal& refusal, std::ostream& out)
{
  out << "The HOC file " << hocName;
  switch (refusal.what)
  {
  case OutputRefusal::KeptFile:
    out << " is the input stack; it is not overwritten.";
    break;
  case OutputRefusal::StandardOutput:
    // The program's own lines would be written into the morphology.
    out << " is the file the program's own output goes to; it is not overwritten.";
    break;
  default:
    out << " cannot be written: " << refusal.reason << ".";
  }
  out << std::endl;
}

int CheckHocFileCanBeWritten(const char* hocName, const char* inputName, std::ostream& out)
{
  const OutputRefusal refusal = ReplacingFile::Check(hocName, HocFileRules(inputName));
  if (!refusal)
    return 0;
  ReportHocFileRefusal(hocName, refusal, out);
  return HocFileError;
}
