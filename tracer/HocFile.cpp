/*
 * Writes the HOC morphology through a ReplacingFile. The header carries the input name and the
 * reconstruction settings, and the neuron graph follows, all through a DescriptorOutputBuffer on
 * the file's descriptor. Commit is attempted only when the stream has not failed. Failures go to
 * std::cerr with the errno of the failed write when there is one, and otherwise with the refusal's
 * reason.
 */
#include "tracer/HocFile.h"

#include <cstring>
#include <iostream>
#include <ostream>

#include "foundation/outputs/ProgramOutputRules.h"
#include "foundation/outputs/ReplacingFile.h"
#include "reconstructionlib/graph/HocWriter.h"
#include "reconstructionlib/graph/Structure.h"
#include "tracer/DescriptorOutputBuffer.h"
#include "tracer/HocFileCheck.h"
#include "tracer/TracerSettings.h"

std::string CommentSafe(const std::string& text)
{
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    safe += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')
      safe += '\\'; // "*\/" leaves the comment open
  }
  return safe;
}

int WriteHocFile(Cellbody* cellbody, const OutputTarget& hocFile, const KeptFile& inputStack)
{
  std::cout << "WriteHocFile:" << hocFile.name << std::endl;
  // Written beside the name and moved there only when complete: a full disk
  // or a killed run leaves the old file, or none, never a cut one. The
  // target is compared with the input stack here, and once more just before
  // the rename.
  ReplacingFile file(hocFile, O_WRONLY, HocFileRules(inputStack));
  if (!file.IsOpen())
  {
    ReportHocFileRefusal(hocFile.name, file.Refusal(), std::cerr);
    return HocFileError;
  }
  // Declared before `out` so it outlives the stream; after the flush it is asked for the errno of
  // the first failed write.
  DescriptorOutputBuffer buffer(file.Descriptor());
  std::ostream out(&buffer);

  out << "/* This hoc file was created using Spindlow */\n";
  out << "/* This file is based on data file:" << CommentSafe(inputStack.name) << " */\n";
  out << "/* Reconstruction Settings: */\n";
  out << "minLengthOfDendriteInQm = " << static_cast<int>(MinDendriteLengthInQm) << "\n";
  out << "minDistanceFromBodyPositionInQm = " << static_cast<int>(MinDistanceFromBodyInQm) << "\n";
  out << "px=" << px << "\n";
  out << "py=" << py << "\n";
  out << "pz=" << pz << "\n";
  out << "dx=" << dx << "\n";
  out << "dy=" << dy << "\n";
  out << "dz=" << dz << "\n";
  out << "/* Morphology */\n";

  const int skipped = WriteNeuronGraph(out, *cellbody);
  if (skipped > 0)
    std::cerr << "Warning: " << skipped
              << " branch(es) of the neuron graph had no path to the cell body and were left out "
                 "of the HOC file."
              << std::endl;

  // Flushing passes the last buffered block to WritePending. A failed write marks the stream bad,
  // and then Commit is not attempted.
  out.flush();
  const bool committed = !out.fail() && file.Commit();
  // Commit checks the target against the input stack once more. That refusal gets the same message
  // as the check made before the trace.
  if (!committed && file.Refusal().what == OutputRefusal::KeptFile)
  {
    ReportHocFileRefusal(hocFile.name, file.Refusal(), std::cerr);
    return HocFileError;
  }
  if (!committed)
  {
    // The write's errno, such as a full disk, is preferred to the refusal's reason.
    const std::string why =
        buffer.Error() != 0 ? std::strerror(buffer.Error()) : file.Refusal().reason;
    std::cerr << "Could not write the HOC file " << hocFile.name << " completely"
              << (why.empty() ? std::string() : ": " + why) << "." << std::endl;
    return HocFileError;
  }
  return 0;
}
