#include "tracer/HocFileCheck.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/OutputTarget.h"
#include "foundation/ReplacingFile.h"

namespace
{
constexpr int HocFileError = 10005;

// Why the file cannot be written as WriteHocFile writes it, or "".
std::string WhyNotWritable(const char* name)
{
  std::error_code ec;
  // Opening a pipe blocks until someone reads it, and closing it again
  // would end that reader's input before the file is written.
  if (std::filesystem::is_fifo(name, ec))
    return "it is a pipe, not a file";
  return ReplacingFile::WhyCannotBeMade(name);
}
} // namespace

bool NamesSameFile(const char* a, const char* b)
{
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec))
    return true;
  const auto ca = std::filesystem::weakly_canonical(a, ec);
  if (ec)
    return false;
  const auto cb = std::filesystem::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

int CheckHocFileCanBeWritten(const char* hocName, const char* inputName, std::ostream& out)
{
  std::error_code ec;
  if (std::filesystem::is_directory(hocName, ec))
  {
    out << "The HOC file " << hocName << " cannot be written: it names a folder." << std::endl;
    return HocFileError;
  }
  if (NamesSameFile(hocName, inputName))
  {
    out << "The HOC file " << hocName << " is the input stack; it is not overwritten." << std::endl;
    return HocFileError;
  }
  if (IsStandardOutputFile(OutputTarget(hocName)))
  {
    // The program's own lines would be written into the morphology.
    out << "The HOC file " << hocName
        << " is the file the program's own output goes to; it is not overwritten." << std::endl;
    return HocFileError;
  }
  const std::string why = WhyNotWritable(hocName);
  if (!why.empty())
  {
    out << "The HOC file " << hocName << " cannot be written: " << why << "." << std::endl;
    return HocFileError;
  }
  return 0;
}
