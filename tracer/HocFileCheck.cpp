/*
 * Turns a refusal for the HOC file into one line of text, and runs the same check before the trace
 * so that a bad name costs no tracing.
 */
#include "tracer/HocFileCheck.h"

#include "foundation/outputs/ProgramOutputRules.h"

void ReportHocFileRefusal(const std::string& hocName, const OutputRefusal& refusal,
                          std::ostream& out)
{
  // Rules built with an empty KeptFile serve here only for the subject wording and for Sentence.
  const OutputRules rules = HocFileRules(KeptFile());
  const std::string subject = std::string(rules.subject) + " " + hocName;
  switch (refusal.what)
  {
  case OutputRefusal::KeptFile:
    out << subject << " is the input stack; it is not overwritten.";
    break;
  case OutputRefusal::StandardOutput:
    // The program's own lines would be written into the morphology.
    out << subject << " is the file the program's own output goes to; it is not overwritten.";
    break;
  default:
    out << refusal.Sentence(rules, hocName);
  }
  out << std::endl;
}

int CheckHocFileCanBeWritten(const OutputTarget& hocFile, const KeptFile& inputStack,
                             std::ostream& out)
{
  const OutputRefusal refusal = CheckOutput(hocFile, HocFileRules(inputStack));
  // A refusal that tests false lets the write go ahead, and nothing is printed.
  if (!refusal)
    return 0;
  ReportHocFileRefusal(hocFile.name, refusal, out);
  return HocFileError;
}
