/*
 * Writes bytes or formatted text to a file opened for binary writing, or to standard output when
 * the name is null. Any short write, formatting error or failed close sets a failure flag that
 * stays set, and Finish reports it; the destructor calls Finish.
 */
#include "foundation/outputs/DiagnosticTextFile.h"

#include <cstdarg>
#include <vector>

DiagnosticTextFile::DiagnosticTextFile(const char* name)
    : file(name == nullptr ? stdout : std::fopen(name, "wb")), failed(false)
{
}

DiagnosticTextFile::~DiagnosticTextFile()
{
  Finish();
}

void DiagnosticTextFile::Write(const void* bytes, std::size_t count)
{
  if (file == nullptr || failed || count == 0)
    return;
  if (std::fwrite(bytes, 1, count, file) != count)
    failed = true;
}

bool DiagnosticTextFile::Finish()
{
  if (file == nullptr)
    return false;
  const int status = file == stdout ? std::fflush(file) : std::fclose(file);
  // Cleared so that a later Finish, such as the destructor's, neither closes nor flushes again and
  // returns false.
  file = nullptr;
  if (status != 0)
    failed = true;
  return !failed;
}

void DiagnosticTextFile::Printf(const char* format, ...)
{
  char text[256];
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) {
    failed = true;
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof(text)) {
    Write(text, static_cast<std::size_t>(n));
    return;
  }
  // For a 300-character text, the 256-byte buffer is too small, so a 301-byte buffer is made. The
  // argument list is started again because the first vsnprintf used it up.
  std::vector<char> longer(static_cast<std::size_t>(n) + 1);
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  Write(longer.data(), static_cast<std::size_t>(n));
}
