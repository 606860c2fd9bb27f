/*
 * Writes bytes to a file or, for a null name, to standard output, remembering any short write so
 * that Finish reports the failure; Finish flushes standard output instead of closing it.
 */
#include "foundation/OutputFile.h"

OutputFile::OutputFile(const char* name)
    : file(name == nullptr ? stdout : std::fopen(name, "wb")), failed(false)
{
}

OutputFile::~OutputFile()
{
  Finish();
}

void OutputFile::Write(const void* bytes, std::size_t count)
{
  if (file == nullptr || failed || count == 0)
    return;
  if (std::fwrite(bytes, 1, count, file) != count)
    failed = true;
}

bool OutputFile::Finish()
{
  if (file == nullptr)
    return false;
  const int status = file == stdout ? std::fflush(file) : std::fclose(file);
  file = nullptr;
  if (status != 0)
    failed = true;
  return !failed;
}
